#pragma once

class QApplication;
class QPalette;

namespace Kestrova {

/// The host's look: Qt's Fusion style with a dark palette. The 3D view's dark
/// background then continues into the panels, and the panels' own style sheets
/// (white check-box texts in "Options", status labels on strong green, blue or
/// red) read as they are meant to: light text on dark or saturated ground.
///
/// Threads: GUI thread, once the QApplication exists and before windows are shown.
namespace DarkTheme {

/// The palette: light grey text on dark grey windows, darker input fields, a
/// blue highlight; disabled texts a medium grey that still reads on both.
QPalette palette();

/// Sets the Fusion style and the palette on the application.
void apply(QApplication& application);

}  // namespace DarkTheme
}  // namespace Kestrova
