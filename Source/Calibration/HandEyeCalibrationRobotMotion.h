#pragma once

#include <optional>

#include <Eigen/Geometry>

namespace Kestrova {
namespace Robotics {

/// What a hand-eye calibration pattern needs from the robot, supplied by the
/// application that runs the pattern. Poses are in the frame the robot accepts
/// move targets in (for the flange and effector poses: whatever frame the
/// application records).
///
/// Threads: every call comes from the thread running the pattern, except stop,
/// which comes from the thread that asks the pattern to stop.
class HandEyeCalibrationRobotMotion
{
public:
	virtual ~HandEyeCalibrationRobotMotion() = default;

	/// Moves to the target and blocks until it is reached; true on success.
	/// `capturePose` is true for moves to a capture pose, false for moves back.
	virtual bool moveTo(const Eigen::Isometry3d& target, const bool& capturePose) = 0;
	virtual std::optional<Eigen::Isometry3d> currentFlangePose() = 0;
	virtual std::optional<Eigen::Isometry3d> currentEffectorPose() = 0;
	/// Stops a motion in progress; later moves are refused until clearStop.
	virtual void stop() = 0;
	virtual void clearStop() = 0;
};

}  // namespace Robotics
}  // namespace Kestrova
