/*
 * Builds a dark QPalette and installs it with the Fusion style on an application. palette() first
 * sets the colour roles for every group, then overrides the Disabled group for text, base and
 * highlight. apply() switches to Fusion only when the style factory can create it, and sets the
 * palette in either case.
 */
#include "Host/Gui/DarkTheme.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>

namespace Kestrova {
namespace DarkTheme {

QPalette palette()
{
	const QColor window(53, 55, 60);
	const QColor base(35, 37, 41);
	const QColor text(235, 236, 238);
	const QColor disabledText(128, 131, 137);
	const QColor highlight(42, 130, 218);

	QPalette palette;
	palette.setColor(QPalette::Window, window);
	palette.setColor(QPalette::WindowText, text);
	palette.setColor(QPalette::Base, base);
	palette.setColor(QPalette::AlternateBase, QColor(45, 47, 52));
	palette.setColor(QPalette::ToolTipBase, QColor(25, 26, 29));
	palette.setColor(QPalette::ToolTipText, text);
	palette.setColor(QPalette::PlaceholderText, disabledText);
	palette.setColor(QPalette::Text, text);
	// Buttons share the window colour, so they blend with the background.
	palette.setColor(QPalette::Button, window);
	palette.setColor(QPalette::ButtonText, text);
	palette.setColor(QPalette::BrightText, QColor(255, 90, 90));
	palette.setColor(QPalette::Link, QColor(90, 165, 240));
	palette.setColor(QPalette::LinkVisited, QColor(160, 130, 230));
	palette.setColor(QPalette::Highlight, highlight);
	palette.setColor(QPalette::HighlightedText, Qt::white);
	// Fusion draws frames, bevels and slider grooves from these.
	palette.setColor(QPalette::Light, QColor(80, 83, 89));
	palette.setColor(QPalette::Midlight, QColor(66, 69, 75));
	palette.setColor(QPalette::Mid, QColor(43, 45, 49));
	palette.setColor(QPalette::Dark, QColor(30, 31, 35));
	palette.setColor(QPalette::Shadow, QColor(15, 15, 17));

	// setColor without a group sets every group, so these Disabled overrides must come after the
	// general roles.
	palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
	palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
	palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
	palette.setColor(QPalette::Disabled, QPalette::Base, QColor(45, 47, 52));
	palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 83, 89));
	palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
	return palette;
}

void apply(QApplication& application)
{
	// When Fusion cannot be created, the current style stays.
	if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
		application.setStyle(fusion);
	// setStyle resets the application palette to the style's own, so the palette is set after it.
	application.setPalette(palette());
}

}  // namespace DarkTheme
}  // namespace Kestrova
