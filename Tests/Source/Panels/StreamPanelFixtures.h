#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Source/Runtime/RobotStateStream.h"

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
};

/// A read-only Panda stream: the type State, its instance set, never running.
class PandaStateStream : public RobotStateStream
{
public:
	PandaStateStream();
	~PandaStateStream() override;
	bool supportsSetting_flange_T_effector_nominal() const override { return false; }

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

/// A simulated stream of a registered robot type, configured but not started.
std::unique_ptr<RobotStateStream> simulatedStream(const std::string& robotType);

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
