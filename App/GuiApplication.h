#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Kestrova {

/// What the window does once it is shown: optionally run one algorithm (as
/// --run does headless, with its panel opened), then either stay until closed
/// or capture the window into a PNG file and return.
struct GuiOptions
{
	std::string pluginDirectory;
	std::string run;
	std::vector<std::pair<std::string, std::string>> settings;
	/// Runs the algorithm as a user would: its panel opens with the settings
	/// applied and its compute button is pressed (instead of computing it
	/// directly and adding its output to the data model).
	bool computeInPanel = false;
	std::string screenshotPath;
};

/// Runs the host with its main window until the window closes; with a
/// screenshot path, waits until the 3D view has drawn the scene, writes the
/// window's pixels (the 3D view's included) into that PNG file and returns.
int runGuiApplication(int argc, char** argv, const GuiOptions& options);

}  // namespace Kestrova
