#pragma once

#include <QApplication>

namespace Kestrova {
namespace Testing {

/// The one QApplication of a test program, made on first use. It is never
/// destroyed: destroying it during static destruction at exit crashes inside Qt.
inline QApplication& qtApplication()
{
	static int argc = 1;
	static char name[] = "tests";
	static char* argv[] = {name, nullptr};
	static QApplication* application = new QApplication(argc, argv);
	return *application;
}

}  // namespace Testing
}  // namespace Kestrova
