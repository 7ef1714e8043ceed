#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>

#include "Host/Gui/DarkTheme.h"
#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;

namespace {

/// Relative luminance of a screen colour (sRGB), 0 for black to 1 for white.
double luminance(const QColor& color)
{
	auto linear = [](double channel) { return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4); };
	return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

/// Contrast ratio (1 to 21) between the widget's text and its background as
/// drawn: the background is the picture's most frequent colour, the text the
/// colour that differs most from it.
double drawnTextContrast(QWidget& widget)
{
	QWidget ground;
	ground.setAutoFillBackground(true);
	auto* layout = new QHBoxLayout(&ground);
	layout->addWidget(&widget);
	ground.resize(260, 48);
	const QImage image = ground.grab().toImage().convertToFormat(QImage::Format_RGB32);
	layout->removeWidget(&widget);
	widget.setParent(nullptr);
	// The widget's own area only: the ground around it may differ.
	const QRect area = widget.geometry();
	std::map<QRgb, int> counts;
	for (int y = area.top(); y <= area.bottom(); ++y)
		for (int x = area.left(); x <= area.right(); ++x)
			++counts[image.pixel(x, y)];
	const QColor background(
		std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first);
	const double backgroundLuminance = luminance(background);
	double contrast = 1.0;
	for (const auto& [rgb, count] : counts)
	{
		const double l = luminance(QColor(rgb));
		contrast = std::max(contrast, (std::max(l, backgroundLuminance) + 0.05) / (std::min(l, backgroundLuminance) + 0.05));
	}
	return contrast;
}

}  // namespace

TEST(DarkTheme, ThePanelsTextsReadOnIt)
{
	QApplication& application = Testing::qtApplication();
	DarkTheme::apply(application);
	EXPECT_EQ(application.style()->objectName().toLower(), "fusion");
	EXPECT_LT(application.palette().color(QPalette::Window).lightness(), 80);

	// The style sheets the robot panels give their texts: the motion panel's
	// status label and the stream panel's "Options" check boxes; then plain texts.
	struct Case
	{
		std::string text;
		QString styleSheet;
		bool checkBox;
	};
	const std::vector<Case> cases = {
		{"Ready", "QLabel { background-color : green; }", false},
		{"Moving", "QLabel { background-color : blue; }", false},
		{"Error", "QLabel { background-color : red; }", false},
		{"Not Enabled", "QLabel { background-color : gray; }", false},
		{"Show Current State",
			"QCheckBox::indicator:checked { background-color: rgb(210, 200, 190);  }QCheckBox { color: white; "
			"background-color: none; }",
			true},
		{"Show Goal State",
			"QCheckBox::indicator:checked { background-color: rgb(255, 112, 0); }QCheckBox { color: white; background-color: "
			"none; }",
			true},
		{"Group:", "", false},
		{"Base Coordinate System", "", true},
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<QWidget> widget;
		if (c.checkBox)
			widget = std::make_unique<QCheckBox>(QString::fromStdString(c.text));
		else
			widget = std::make_unique<QLabel>(QString::fromStdString(c.text));
		widget->setStyleSheet(c.styleSheet);
		// Large enough that the strokes' middles carry the text's full colour.
		QFont font = widget->font();
		font.setPixelSize(24);
		font.setBold(true);
		widget->setFont(font);
		// WCAG's least contrast for large text and for controls.
		EXPECT_GE(drawnTextContrast(*widget), 3.0) << c.text;
	}
}
