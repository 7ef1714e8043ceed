/*
 * Computes where an anchored overlay is drawn, and moves it by changing its margin from the anchor
 * corner. For right and bottom anchors, area mirrors the margin, and moveBy flips the drag's sign
 * so the overlay still follows the mouse.
 */
#include "Host/Render/InteractiveOverlay.h"

#include <algorithm>

namespace Kestrova {

InteractiveOverlay::InteractiveOverlay(std::unique_ptr<GlOverlay> overlay, int anchor)
	: m_overlay(std::move(overlay))
	, m_anchor(anchor >= TopLeft && anchor <= BottomRight ? anchor : TopLeft)
{}

InteractiveOverlay::~InteractiveOverlay() = default;

void InteractiveOverlay::setMargin(int x, int y)
{
	m_margin = QPoint(x, y);
}

QRect InteractiveOverlay::area(const QSize& viewSize) const
{
	const QSize size = m_overlay ? m_overlay->size() : QSize();
	const bool right = m_anchor == TopRight || m_anchor == BottomRight;
	const bool bottom = m_anchor == BottomLeft || m_anchor == BottomRight;
	// Example: a view 800 wide, an overlay 200 wide, margin 10 and a right anchor give x = 800 -
	// 200 - 10 = 590.
	const int x = right ? viewSize.width() - size.width() - m_margin.x() : m_margin.x();
	const int y = bottom ? viewSize.height() - size.height() - m_margin.y() : m_margin.y();
	return QRect(QPoint(x, y), size);
}

void InteractiveOverlay::moveBy(const QPoint& delta, const QSize& viewSize)
{
	const bool right = m_anchor == TopRight || m_anchor == BottomRight;
	const bool bottom = m_anchor == BottomLeft || m_anchor == BottomRight;
	const QSize size = m_overlay ? m_overlay->size() : QSize();
	const int maxX = std::max(0, viewSize.width() - size.width());
	const int maxY = std::max(0, viewSize.height() - size.height());
	// Example: right anchor, margin 50, drag +30 gives margin 20, so the overlay moves 30 to the
	// right; the clamp to 0..maxX keeps it inside the view.
	m_margin.rx() = std::clamp(m_margin.x() + (right ? -delta.x() : delta.x()), 0, maxX);
	m_margin.ry() = std::clamp(m_margin.y() + (bottom ? -delta.y() : delta.y()), 0, maxY);
}

}  // namespace Kestrova
