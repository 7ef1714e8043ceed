/*
 * Stores the marked points and the colour under a mutex, and the size and cross mode as atomics;
 * each setter marks a change only on a new value. draw3D copies that state and builds one vertex
 * list: one vertex per point for dots, or three axis-aligned line pairs per point for crosses. It
 * draws the list with depth testing off and then restores the earlier depth state. bounds boxes
 * the same marks in world coordinates, and GlPoint keeps a one-element list.
 */
#include "Host/Render/GlPointBasedAnnotation.h"

#include <cmath>

#include <QOpenGLFunctions>

#include "Host/Render/FlatPrimitives.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {

GlPointBasedAnnotation::GlPointBasedAnnotation() = default;

void GlPointBasedAnnotation::setPoints(std::vector<Eigen::Vector3d> points)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (points == m_points)
			return;
		m_points = std::move(points);
	}
	markChanged();
}

std::vector<Eigen::Vector3d> GlPointBasedAnnotation::points() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_points;
}

void GlPointBasedAnnotation::setPointSize(double size)
{
	// A size that is NaN, infinite, zero or negative is dropped without a change, so the previous
	// size stays.
	if (std::isfinite(size) && size > 0.0 && m_pointSize.exchange(size) != size)
		markChanged();
}

void GlPointBasedAnnotation::setShowPointsAsCrosses(bool crosses)
{
	if (m_crosses.exchange(crosses) != crosses)
		markChanged();
}

void GlPointBasedAnnotation::setColor(const Eigen::Vector3d& color)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (color == m_color)
			return;
		m_color = color;
	}
	markChanged();
}

Eigen::Vector3d GlPointBasedAnnotation::color() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_color;
}

void GlPointBasedAnnotation::draw3D(
	const GL::ViewState& viewState, const Slice*, const GL::OrderIndependentTransparency*, const GL::ObjectPicking*)
{
	if (!isVisible() || viewState.pass != GL::ViewState::Pass::Opaque || !viewState.gl)
		return;
	const std::vector<Eigen::Vector3d> points = this->points();
	if (points.empty())
		return;
	const Eigen::Vector4f rgba(color().cast<float>().x(), color().cast<float>().y(), color().cast<float>().z(), 1.0f);
	const float size = static_cast<float>(pointSize());
	std::vector<GL::FlatVertex> vertices;
	if (showPointsAsCrosses())
	{
		for (const Eigen::Vector3d& point : points)
			for (int axis = 0; axis < 3; ++axis)
			{
				// For size 8, a point at the origin gets segments from -8 to +8 along x, y and z,
				// which is six vertices per point.
				const Eigen::Vector3f arm = Eigen::Vector3f::Unit(axis) * size;
				vertices.push_back({point.cast<float>() - arm, rgba});
				vertices.push_back({point.cast<float>() + arm, rgba});
			}
	}
	else
		for (const Eigen::Vector3d& point : points)
			vertices.push_back({point.cast<float>(), rgba});
	// Marks stay visible inside meshes.
	const GLboolean depthTest = viewState.gl->glIsEnabled(GL_DEPTH_TEST);
	viewState.gl->glDisable(GL_DEPTH_TEST);
	if (showPointsAsCrosses())
		GL::drawFlat(viewState, matrix(), GL_LINES, vertices, 2.0f);
	else
	{
		// Desktop GL: the vertex shader sets gl_PointSize.
		viewState.gl->glEnable(0x8642);  // GL_PROGRAM_POINT_SIZE
		GL::drawFlat(viewState, matrix(), GL_POINTS, vertices, size);
		viewState.gl->glDisable(0x8642);
	}
	// Depth testing is re-enabled only if it was on before, so the caller's state is left as it
	// was found.
	if (depthTest)
		viewState.gl->glEnable(GL_DEPTH_TEST);
}

std::optional<Eigen::AlignedBox3d> GlPointBasedAnnotation::bounds() const
{
	const std::vector<Eigen::Vector3d> points = this->points();
	if (points.empty())
		return std::nullopt;
	const Eigen::Matrix4d world_T_object = matrix();
	// Crosses reach their arm length beyond the points.
	const double reach = showPointsAsCrosses() ? pointSize() : 0.0;
	Eigen::AlignedBox3d box;
	for (const Eigen::Vector3d& point : points)
		for (int corner = 0; corner < 8; ++corner)
		{
			// The eight corners of a cube of half-width reach around each point, mapped through
			// the matrix, bound the crosses even when the matrix rotates; for dots reach is 0, so
			// only the points themselves count.
			const Eigen::Vector3d offset(corner & 1 ? reach : -reach, corner & 2 ? reach : -reach, corner & 4 ? reach : -reach);
			box.extend((world_T_object * (point + offset).homogeneous()).head<3>());
		}
	return box;
}

GlPoint::GlPoint()
{
	// Seeds one point at the origin, so point() reads the origin until setPoint is called.
	setPoints({Eigen::Vector3d::Zero()});
}

Eigen::Vector3d GlPoint::point() const
{
	const std::vector<Eigen::Vector3d> all = points();
	return all.empty() ? Eigen::Vector3d::Zero() : all.front();
}

}  // namespace Kestrova
