#pragma once

#include <string>
#include <vector>

#include "App/MotionDemo/MotionDemo.h"

namespace Kestrova {
namespace Demo {

/// Draws the joint positions and velocities of the motions over the demo's
/// time, one line per joint, two charts stacked, and writes them as a PNG.
/// Needs a QApplication (an offscreen platform will do); runs on its thread.
/// False, with the reason in error, when the file cannot be written.
bool writeMotionPlot(const std::vector<MotionSummary>& motions, const std::vector<std::string>& jointNames,
	const std::string& path, std::string& error);

}  // namespace Demo
}  // namespace Kestrova
