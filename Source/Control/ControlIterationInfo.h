#pragma once

#include <chrono>
#include <optional>

#include <Eigen/Core>

#include "Source/Runtime/RobotState.h"

namespace Kestrova {
namespace Robotics {

/// The per-cycle input of generators and controllers, filled by the driver.
/// Before the first step iteration is -1 and both clocks are 0; each cycle the
/// driver copies the latest state in, increments iteration and updates the clocks.
struct ControlIterationInfo
{
	std::optional<RobotState> robotState;
	/// Steady-clock reading of the first cycle (set by the simulated robot).
	std::chrono::steady_clock::time_point startTime;
	/// Seconds since the previous cycle; 0 at the first.
	double dt = 0.0;
	/// Seconds since the first cycle; the clock of every time-based generator.
	double timeSinceStart = 0.0;
	int iteration = -1;
	/// Desired joint torques, read by torque controllers only.
	std::optional<Eigen::VectorXd> tau_desired;
};

}  // namespace Robotics
}  // namespace Kestrova
