/*
 * Keeps a fading line grid in the x-y plane of matrix(). Each setter checks its input, then
 * rebuilds the vertex list with buildLines under m_mutex, and calls markChanged only after the
 * lock is released. draw3D draws that list in the opaque pass without writing depth. bounds
 * recomputes the same rounded reach as buildLines, so the box matches the drawn lines.
 */
#include "Host/Render/GlGrid.h"

#include <algorithm>
#include <cmath>

#include <QOpenGLFunctions>

#include "Host/Render/ViewState.h"

namespace Kestrova {

namespace {

constexpr float majorAlpha = 0.55f;
constexpr float minorAlpha = 0.22f;
/// No grid of more lines than this per direction: a tiny cell on a wide grid
/// would cost more than it shows.
constexpr int maxCellsPerSide = 200;

}  // namespace

GlGrid::GlGrid()
{
	buildLines();
}

void GlGrid::setCellSize(double millimetres, int majorEvery)
{
	if (!(std::isfinite(millimetres) && millimetres > 0.0) || majorEvery <= 0)
		return;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		// Unchanged settings return before the rebuild and without markChanged.
		if (m_cellSize == millimetres && m_majorEvery == majorEvery)
			return;
		m_cellSize = millimetres;
		m_majorEvery = majorEvery;
		buildLines();
	}
	markChanged();
}

double GlGrid::cellSize() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_cellSize;
}

void GlGrid::setHalfWidth(double millimetres)
{
	if (!(std::isfinite(millimetres) && millimetres > 0.0))
		return;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (m_halfWidth == millimetres)
			return;
		m_halfWidth = millimetres;
		buildLines();
	}
	markChanged();
}

double GlGrid::halfWidth() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_halfWidth;
}

void GlGrid::setColor(const Eigen::Vector3f& color)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (m_color == color)
			return;
		m_color = color;
		buildLines();
	}
	markChanged();
}

void GlGrid::buildLines()
{
	// Cells per side are the half width over the cell size, rounded up; the 1e-9 keeps an exact
	// multiple from rounding up once more. E.g. 1500/100 gives 15 and 1550/100 gives 16. The
	// result is clamped to 1..200.
	const int cells = std::clamp(static_cast<int>(std::ceil(m_halfWidth / m_cellSize - 1e-9)), 1, maxCellsPerSide);
	// With the defaults, reach = 15 * 100 = 1500 mm.
	const double reach = cells * m_cellSize;
	// Each line is cut into cell-long pieces, so that it fades towards the edge
	// of the grid instead of ending in a hard square.
	auto fade = [reach](double x, double y) {
		// r is the distance from the grid centre as a fraction of reach, capped at 1. The factor 1
		// - r² is 1 at the centre, 0.75 half-way out and 0 at the reach and in the corners beyond
		// it.
		const double r = std::min(std::hypot(x, y) / reach, 1.0);
		return static_cast<float>(1.0 - r * r);
	};
	m_lines.clear();
	// The count is 2*cells+1 lines per direction, 2*cells pieces per line, two directions and two
	// vertices per piece.
	m_lines.reserve(static_cast<size_t>(2 * (2 * cells + 1) * 2 * cells * 2));
	for (int line = -cells; line <= cells; ++line)
	{
		// For a negative line the C++ remainder is negative but still 0 on multiples, so with 5
		// the lines -5, 0 and 5 are major; the line through the origin is always major.
		const float alpha = (line % m_majorEvery == 0) ? majorAlpha : minorAlpha;
		const double across = line * m_cellSize;
		for (int piece = -cells; piece < cells; ++piece)
		{
			const double from = piece * m_cellSize;
			const double to = from + m_cellSize;
			for (bool alongX : {true, false})
			{
				// For alongX the piece runs along x at y = across; otherwise it runs along y at x
				// = across.
				const double x0 = alongX ? from : across, y0 = alongX ? across : from;
				const double x1 = alongX ? to : across, y1 = alongX ? across : to;
				m_lines.push_back({Eigen::Vector3f(float(x0), float(y0), 0.0f),
					Eigen::Vector4f(m_color.x(), m_color.y(), m_color.z(), alpha * fade(x0, y0))});
				m_lines.push_back({Eigen::Vector3f(float(x1), float(y1), 0.0f),
					Eigen::Vector4f(m_color.x(), m_color.y(), m_color.z(), alpha * fade(x1, y1))});
			}
		}
	}
}

void GlGrid::draw3D(
	const GL::ViewState& viewState, const Slice*, const GL::OrderIndependentTransparency*, const GL::ObjectPicking*)
{
	if (!isVisible() || viewState.pass != GL::ViewState::Pass::Opaque || !viewState.gl)
		return;
	const Eigen::Matrix4d world_T_grid = matrix();
	QOpenGLFunctions* gl = viewState.gl;
	// The depth test still hides lines behind scene objects, but the lines leave the depth buffer
	// untouched for the objects drawn after them.
	gl->glDepthMask(GL_FALSE);
	{
		// Setters are rare; holding the lock spares a copy of the lines every frame.
		std::lock_guard<std::mutex> lock(m_mutex);
		GL::drawFlat(viewState, world_T_grid, GL_LINES, m_lines, 1.0f);
	}
	gl->glDepthMask(GL_TRUE);
}

std::optional<Eigen::AlignedBox3d> GlGrid::bounds() const
{
	double reach = 0.0;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		reach = std::clamp(std::ceil(m_halfWidth / m_cellSize - 1e-9), 1.0, double(maxCellsPerSide)) * m_cellSize;
	}
	const Eigen::Matrix4d world_T_grid = matrix();
	Eigen::AlignedBox3d box;
	// The four transformed corners of the square give a world-aligned box that holds the grid even
	// when matrix() rotates it.
	for (double x : {-reach, reach})
		for (double y : {-reach, reach})
			box.extend((world_T_grid * Eigen::Vector4d(x, y, 0.0, 1.0)).head<3>());
	return box;
}

}  // namespace Kestrova
