#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include "Support/ur_rtde/RobotState.h"
#include "Support/ur_rtde/simulation/ControllerSimulator.h"
#include "Tests/TestSupport/Eventually.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// The loopback address the UR tests connect to; the fixture registers the
/// simulator's ports for it, so code that takes only an address reaches it.
inline const std::string simulatorAddress = "127.0.0.1";

/// A controller simulator on free ports, registered for simulatorAddress, and
/// the robot descriptions reachable.
class URSimulatorFixture : public ::testing::Test
{
protected:
	URSimulatorFixture();
	~URSimulatorFixture() override;

	ur_rtde::simulation::ControllerSimulator simulator{ur_rtde::simulation::ControllerSimulator::Options{}};
};

/// A receive record holding the given values, as the receive thread stores them.
std::shared_ptr<ur_rtde::RobotState> makeReceiveRecord(const ur_rtde::RobotState::Values& values);

/// Registers the UR blueprint with the factory once per test program.
void registerURBlueprintOnce();

using ::Kestrova::Testing::eventually;

/// A pure translation (mm).
Eigen::Isometry3d translation(double x, double y, double z);

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
