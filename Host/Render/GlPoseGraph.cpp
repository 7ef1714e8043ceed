/*
 * Keeps a pose list, extra index edges and a line colour under one mutex, with the glyph size
 * atomic. draw3D copies all three under the lock once and then, outside it, builds line segments.
 * Each pose gets three coloured axis segments plus a link to the next pose, and each extra edge
 * whose indices are valid gets a segment. bounds boxes the pose origins.
 */
#include "Host/Render/GlPoseGraph.h"

#include <cmath>

#include <QOpenGLFunctions>

#include "Host/Render/FlatPrimitives.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {

GlPoseGraph::GlPoseGraph() = default;

void GlPoseGraph::setPoses(const std::vector<Eigen::Matrix4d>& poses, const std::vector<std::pair<int, int>>& extraEdges)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		// Replaces both lists and marks a change on every call, even when the values are the same.
		m_poses = poses;
		m_edges = extraEdges;
	}
	markChanged();
}

std::vector<Eigen::Matrix4d> GlPoseGraph::poses() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_poses;
}

void GlPoseGraph::setColor(const Eigen::Vector3d& color)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_color = color;
	}
	markChanged();
}

Eigen::Vector3d GlPoseGraph::color() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_color;
}

void GlPoseGraph::setGlyphSize(double size)
{
	if (std::isfinite(size) && size > 0.0 && m_glyphSize.exchange(size) != size)
		markChanged();
}

void GlPoseGraph::draw3D(
	const GL::ViewState& viewState, const Slice*, const GL::OrderIndependentTransparency*, const GL::ObjectPicking*)
{
	if (!isVisible() || viewState.pass != GL::ViewState::Pass::Opaque)
		return;
	std::vector<Eigen::Matrix4d> poses;
	std::vector<std::pair<int, int>> edges;
	Eigen::Vector4f line;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		poses = m_poses;
		edges = m_edges;
		line << m_color.cast<float>(), 1.0f;
	}
	if (poses.empty())
		return;
	const double glyph = m_glyphSize.load();
	const Eigen::Vector4f axisColors[3] = {{0.9f, 0.15f, 0.15f, 1.0f}, {0.2f, 0.8f, 0.2f, 1.0f}, {0.2f, 0.35f, 0.95f, 1.0f}};
	// The translation column of a pose, which is its origin in the graph's coordinates.
	auto position = [&](size_t i) -> Eigen::Vector3f { return poses[i].topRightCorner<3, 1>().cast<float>(); };
	std::vector<GL::FlatVertex> vertices;
	// Reserve bound: 6 axis vertices plus 2 for the link per pose, and 2 per edge.
	vertices.reserve(poses.size() * 8 + edges.size() * 2);
	for (size_t i = 0; i < poses.size(); ++i)
	{
		for (int axis = 0; axis < 3; ++axis)
		{
			vertices.push_back({position(i), axisColors[axis]});
			// Axis end: the pose maps the unit axis scaled by glyph, so for glyph 20 and an
			// identity pose the x tip is at (20, 0, 0).
			vertices.push_back(
				{(poses[i] * (glyph * Eigen::Vector3d::Unit(axis)).homogeneous()).head<3>().cast<float>(), axisColors[axis]});
		}
		if (i + 1 < poses.size())
		{
			vertices.push_back({position(i), line});
			vertices.push_back({position(i + 1), line});
		}
	}
	for (const auto& [from, to] : edges)
		if (from >= 0 && to >= 0 && size_t(from) < poses.size() && size_t(to) < poses.size())
		{
			vertices.push_back({position(size_t(from)), line});
			vertices.push_back({position(size_t(to)), line});
		}
	GL::drawFlat(viewState, matrix(), GL_LINES, vertices, 2.0f);
}

std::optional<Eigen::AlignedBox3d> GlPoseGraph::bounds() const
{
	const std::vector<Eigen::Matrix4d> poses = this->poses();
	if (poses.empty())
		return std::nullopt;
	const Eigen::Matrix4d world_T_graph = matrix();
	Eigen::AlignedBox3d box;
	for (const Eigen::Matrix4d& pose : poses)
		box.extend((world_T_graph * pose.col(3)).head<3>());
	return box;
}

}  // namespace Kestrova
