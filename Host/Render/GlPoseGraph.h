#pragma once

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Host/Render/GlObject.h"

namespace Kestrova {

/// A sequence of poses (e.g. tracked or target poses): every pose as a small
/// coordinate-system glyph, consecutive poses joined by a line, and optional
/// extra edges between any two poses, in the graph's colour.
///
/// Threads: as GlObject; setPoses, setColor and setGlyphSize may be called
/// from any thread (a stream's producer thread sets new poses); m_mutex guards
/// the poses, the edges and the colour.
class GlPoseGraph : public GlObject
{
public:
	GlPoseGraph();

	/// Poses in the coordinates of matrix() (millimetres); extra edges join poses
	/// by index (edges with an index out of range are not drawn).
	void setPoses(const std::vector<Eigen::Matrix4d>& poses, const std::vector<std::pair<int, int>>& extraEdges = {});
	std::vector<Eigen::Matrix4d> poses() const;

	/// Colour of the lines between poses, RGB in 0..1.
	void setColor(const Eigen::Vector3d& color);
	Eigen::Vector3d color() const;

	/// Axis length of each pose's glyph in millimetres (20 by default).
	void setGlyphSize(double size);

	void draw3D(const GL::ViewState& viewState, const Slice* slice = nullptr,
		const GL::OrderIndependentTransparency* transparency = nullptr, const GL::ObjectPicking* picking = nullptr) override;
	std::optional<Eigen::AlignedBox3d> bounds() const override;

private:
	mutable std::mutex m_mutex;
	std::vector<Eigen::Matrix4d> m_poses;
	std::vector<std::pair<int, int>> m_edges;
	Eigen::Vector3d m_color{1.0, 1.0, 1.0};
	std::atomic<double> m_glyphSize{20.0};
};

}  // namespace Kestrova
