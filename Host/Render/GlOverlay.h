#pragma once

#include <atomic>

#include <QRect>
#include <QSize>

#include "Host/Core/NotCopyable.h"

class QPainter;

namespace Kestrova {

/// A 2D picture drawn over a 3D view (scales, legends, bars), placed by the
/// InteractiveOverlay that holds it.
///
/// Threads: GUI thread, except visibility (atomic). Subclasses whose values
/// other threads set guard them themselves.
class GlOverlay : public Utils::NotCopyable
{
public:
	virtual ~GlOverlay() = default;

	/// The size the overlay wants, in logical pixels.
	virtual QSize size() const = 0;
	/// Draws into area (of that size, placed by the interactive overlay).
	virtual void draw(QPainter& painter, const QRect& area) = 0;

	void setVisible(bool visible) { m_visible.store(visible); }
	bool isVisible() const { return m_visible.load(); }

	/// A translucent dark panel behind the overlay, so that it reads on any scene.
	void setDrawBackground(bool drawBackground) { m_drawBackground = drawBackground; }
	bool drawBackground() const { return m_drawBackground; }

private:
	std::atomic<bool> m_visible{true};
	bool m_drawBackground = true;
};

}  // namespace Kestrova
