#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>

#include "Host/Render/GlOverlay.h"

namespace Kestrova {

/// Horizontal bars that show values within their ranges, each with a label
/// and the value as text (e.g. the tool analog inputs of a robot).
///
/// Threads: GUI thread.
class GlScalarBarOverlay : public GlOverlay
{
public:
	struct Bar
	{
		std::string label;
		double value = 0.0;
		Eigen::Vector2d range = Eigen::Vector2d::Zero();  ///< (minimum, maximum)
		bool visible = false;
	};

	GlScalarBarOverlay();

	/// Keeps the first bars, adds hidden empty ones or drops the last ones.
	void setNumBars(int count);
	int numBars() const { return static_cast<int>(m_bars.size()); }
	/// Sets one bar; visible shows it (a bar is hidden until it has been set
	/// visible once). A bar index out of range is ignored. The bar fills the part
	/// of its range below the value (clamped to the range; empty for an empty range).
	void setBarValue(int bar, const std::string& label, double value, Eigen::Vector2d range, bool visible);
	const Bar& bar(int index) const { return m_bars.at(static_cast<size_t>(index)); }

	/// Whether the value is written beside each bar (on by default).
	void setShowValues(bool showValues)
	{
		m_showValues = showValues;
		markChanged();
	}
	bool showValues() const { return m_showValues; }

	/// The filled part of a bar, 0..1.
	static double fraction(const Bar& bar);

	QSize size() const override;
	void draw(QPainter& painter, const QRect& area) override;

private:
	std::vector<Bar> m_bars;
	bool m_showValues = true;
};

}  // namespace Kestrova
