/*
 * Keeps a list of bars on the GUI thread and lays out the visible ones as fixed-height rows. Each
 * row has a label line with a framed bar below it, filled by fraction(), and the value optionally
 * written at its right. size counts only visible bars, so hidden ones take no space, and draw
 * walks the same list in order.
 */
#include "Host/Render/GlScalarBarOverlay.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace Kestrova {

namespace {

constexpr int width = 240;
constexpr int rowHeight = 38;
constexpr int padding = 6;

}  // namespace

GlScalarBarOverlay::GlScalarBarOverlay() = default;

void GlScalarBarOverlay::setNumBars(int count)
{
	// A negative count becomes zero; a change is marked even if the count is unchanged.
	m_bars.resize(static_cast<size_t>(std::max(count, 0)));
	markChanged();
}

void GlScalarBarOverlay::setBarValue(int bar, const std::string& label, double value, Eigen::Vector2d range, bool visible)
{
	if (bar < 0 || bar >= numBars())
		return;
	Bar& target = m_bars[static_cast<size_t>(bar)];
	// A robot sends the same inputs many times a second: only a new value is a change.
	if (target.label == label && target.value == value && target.range == range && target.visible == visible)
		return;
	target = Bar{label, value, range, visible};
	markChanged();
}

double GlScalarBarOverlay::fraction(const Bar& bar)
{
	const double span = bar.range.y() - bar.range.x();
	// An empty or reversed range, or a NaN or infinite value, gives an empty bar; otherwise range
	// (0, 10) with value 2.5 gives 0.25, and value 12 clamps to 1.
	if (!(span > 0.0) || !std::isfinite(bar.value))
		return 0.0;
	return std::clamp((bar.value - bar.range.x()) / span, 0.0, 1.0);
}

QSize GlScalarBarOverlay::size() const
{
	int visible = static_cast<int>(std::count_if(m_bars.begin(), m_bars.end(), [](const Bar& b) { return b.visible; }));
	// Three visible bars need 240 by 3*38+6 = 120 pixels.
	return visible == 0 ? QSize(0, 0) : QSize(width, visible * rowHeight + padding);
}

void GlScalarBarOverlay::draw(QPainter& painter, const QRect& area)
{
	if (area.isEmpty())
		return;
	painter.save();
	painter.setRenderHint(QPainter::Antialiasing, true);
	if (drawBackground())
	{
		painter.setPen(Qt::NoPen);
		painter.setBrush(QColor(20, 22, 26, 170));
		painter.drawRoundedRect(area, 4, 4);
	}
	QFont font = painter.font();
	font.setPointSizeF(8.5);
	painter.setFont(font);
	int y = area.top() + padding;
	for (const Bar& bar : m_bars)
	{
		if (!bar.visible)
			continue;
		const QRect labelRect(area.left() + padding, y, area.width() - 2 * padding, 14);
		painter.setPen(QColor(235, 235, 235));
		painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(bar.label));
		const int valueWidth = m_showValues ? 52 : 0;
		const QRect frame(area.left() + padding, y + 17, area.width() - 2 * padding - valueWidth, 12);
		painter.setPen(QColor(150, 150, 150));
		painter.setBrush(QColor(50, 52, 58));
		painter.drawRect(frame);
		QRect filled = frame.adjusted(1, 1, 0, 0);
		// The fill starts one pixel inside the outline; with a 240-wide area the frame is 176
		// wide, so 0.25 fills lround(0.25*175) = 44 pixels.
		filled.setWidth(static_cast<int>(std::lround(fraction(bar) * (frame.width() - 1))));
		painter.setPen(Qt::NoPen);
		painter.setBrush(QColor(255, 140, 40));
		painter.drawRect(filled);
		if (m_showValues)
		{
			painter.setPen(QColor(235, 235, 235));
			painter.drawText(QRect(frame.right() + 4, frame.top() - 2, valueWidth - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
				QString::number(bar.value, 'f', 2));
		}
		y += rowHeight;
	}
	painter.restore();
}

}  // namespace Kestrova
