#pragma once

#include <string>

namespace Kestrova {

/// Runs the host with its main window until the window closes; with a
/// screenshot path, renders the window once into that PNG file and returns.
int runGuiApplication(int argc, char** argv, const std::string& pluginDirectory, const std::string& screenshotPath);

}  // namespace Kestrova
