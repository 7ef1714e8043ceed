#pragma once

#include <atomic>
#include <cstdint>

#include <QRect>
#include <QSize>

#include "Host/Core/NotCopyable.h"

class QPainter;

namespace Kestrova {

/// A 2D picture drawn over a 3D view (scales, legends, bars), placed by the
/// InteractiveOverlay that holds it.
///
/// Like a GlObject it counts the changes of what it draws (revision), so that a
/// view skips frames that would draw the same picture; subclasses call
/// markChanged from every setter that changes their drawing.
///
/// Threads: GUI thread, except visibility and the revision (atomic). Subclasses
/// whose values other threads set guard them themselves.
class GlOverlay : public Utils::NotCopyable
{
public:
	virtual ~GlOverlay() = default;

	/// The size the overlay wants, in logical pixels.
	virtual QSize size() const = 0;
	/// Draws into area (of that size, placed by the interactive overlay).
	virtual void draw(QPainter& painter, const QRect& area) = 0;

	void setVisible(bool visible)
	{
		if (m_visible.exchange(visible) != visible)
			markChanged();
	}
	bool isVisible() const { return m_visible.load(); }

	/// A translucent dark panel behind the overlay, so that it reads on any scene.
	void setDrawBackground(bool drawBackground)
	{
		m_drawBackground = drawBackground;
		markChanged();
	}
	bool drawBackground() const { return m_drawBackground; }

	/// Grows with every change of what the overlay draws.
	uint64_t revision() const { return m_revision.load(); }
	/// A number no other overlay of the process has (see GlObject::serial).
	uint64_t serial() const { return m_serial; }

protected:
	void markChanged() { m_revision.fetch_add(1); }

private:
	static uint64_t nextSerial()
	{
		static std::atomic<uint64_t> serials{0};
		return ++serials;
	}

private:
	const uint64_t m_serial = nextSerial();
	std::atomic<bool> m_visible{true};
	std::atomic<uint64_t> m_revision{0};
	bool m_drawBackground = true;
};

}  // namespace Kestrova
