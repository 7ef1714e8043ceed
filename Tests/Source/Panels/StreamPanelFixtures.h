#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Tests/Source/Runtime/InertRobotStream.h"

class QGroupBox;
class QWidget;

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// Panels with a 3D view need a display: the test's QApplication on the GL test
/// display (skip when there is none), the plug-in's start-up run once (robot
/// blueprints, settings), its algorithm and controller factories in the host's
/// registry, and main-thread work posted into the Qt event loop.
class StreamPanelTest : public ::testing::Test
{
protected:
	void SetUp() override;
	/// Lets queued GUI work (panel rebuilds, posted updates) run.
	static void processEvents(int milliseconds = 0);
	/// How long a test waits for GUI work that a window or stream started: generous,
	/// for a loaded machine.
	static constexpr std::chrono::seconds guiWorkTimeout{30};
};

/// A read-only Panda stream: the type State, its instance set, never running.
class PandaStateStream : public InertRobotStream
{
public:
	PandaStateStream();
	~PandaStateStream() override;
};

/// A simulated stream of a registered robot type, configured but not started.
std::unique_ptr<RobotStateStream> simulatedStream(const std::string& robotType);

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
