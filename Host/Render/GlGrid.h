#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "Host/Render/FlatPrimitives.h"
#include "Host/Render/GlObject.h"

namespace Kestrova {

/// A ground grid in the x-y plane of its coordinates (the world's floor, z = 0,
/// by default), as robotics viewers draw under their robots: thin lines every
/// cell, stronger ones every few cells, fading out towards the edge of the
/// square it covers.
///
/// It is drawn with the depth test but writes no depth, before the scene's
/// objects: whatever stands on or below the floor covers the lines, and nothing
/// fights with the plane. It has bounds (so that the view's depth range holds
/// it) but is not meant to be framed; ImageView3D draws it outside its scene.
///
/// Threads: as GlObject; the sizes and the colour may be set from any thread
/// (m_mutex guards them and the lines built from them).
class GlGrid : public GlObject
{
public:
	GlGrid();

	/// Spacing of the lines in millimetres (100 by default), every majorEvery-th
	/// line stronger (5 by default); values that are not positive are ignored.
	void setCellSize(double millimetres, int majorEvery);
	double cellSize() const;
	/// Half the width of the square the grid covers, millimetres (1500 by
	/// default), rounded up to whole cells; values that are not positive are ignored.
	void setHalfWidth(double millimetres);
	double halfWidth() const;
	/// Colour of the lines (RGB in 0..1); the minor lines are drawn fainter.
	void setColor(const Eigen::Vector3f& color);

	void draw3D(const GL::ViewState& viewState, const Slice* slice = nullptr,
		const GL::OrderIndependentTransparency* transparency = nullptr, const GL::ObjectPicking* picking = nullptr) override;
	std::optional<Eigen::AlignedBox3d> bounds() const override;

private:
	/// Rebuilds m_lines from the settings; m_mutex held.
	void buildLines();

	mutable std::mutex m_mutex;
	double m_cellSize = 100.0;
	int m_majorEvery = 5;
	double m_halfWidth = 1500.0;
	Eigen::Vector3f m_color{0.72f, 0.75f, 0.8f};
	std::vector<GL::FlatVertex> m_lines;
};

}  // namespace Kestrova
