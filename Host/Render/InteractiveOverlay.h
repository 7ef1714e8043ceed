#pragma once

#include <memory>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "Host/Core/NotCopyable.h"
#include "Host/Render/GlOverlay.h"

namespace Kestrova {

/// Places an overlay in a corner of a 3D view and lets the user move it.
///
/// The anchor is the corner the overlay keeps its margin to: 0 top left,
/// 1 top right, 2 bottom left, 3 bottom right (other values count as 0). The
/// view owns interactive overlays handed to it (ImageView3D::addOverlay) until
/// it gives them back (ImageView3D::takeOverlay).
///
/// Threads: GUI thread.
class InteractiveOverlay : public Utils::NotCopyable
{
public:
	enum Anchor
	{
		TopLeft = 0,
		TopRight = 1,
		BottomLeft = 2,
		BottomRight = 3,
	};

	InteractiveOverlay(std::unique_ptr<GlOverlay> overlay, int anchor);
	~InteractiveOverlay();

	GlOverlay* overlay() { return m_overlay.get(); }
	const GlOverlay* overlay() const { return m_overlay.get(); }
	int anchor() const { return m_anchor; }

	/// Distance from the anchor corner, in logical pixels.
	void setMargin(int x, int y);
	QPoint margin() const { return m_margin; }

	/// Whether the user may drag the overlay to another place (off by default).
	void setMovable(bool movable) { m_movable = movable; }
	bool isMovable() const { return m_movable; }

	/// Where the overlay is drawn in a view of that size.
	QRect area(const QSize& viewSize) const;
	/// Shifts the overlay by a drag of delta pixels (kept inside the view).
	void moveBy(const QPoint& delta, const QSize& viewSize);

private:
	std::unique_ptr<GlOverlay> m_overlay;
	int m_anchor;
	QPoint m_margin{0, 0};
	bool m_movable = false;
};

}  // namespace Kestrova
