#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "App/MotionDemo/MotionTrace.h"

namespace Kestrova {
namespace Robotics {
class FakeRobotControlStream;
}

namespace Demo {

/// What one motion of the demo did.
struct MotionSummary
{
	std::string name;
	bool succeeded = false;
	double duration = 0.0;  // s
	/// Joint motions: largest joint error (rad). Cartesian motions: effector
	/// position error (mm) and orientation error (degree).
	double finalError = 0.0;
	double finalOrientationError = 0.0;
	bool cartesian = false;
	double peakJointVelocity = 0.0;  // rad/s
	/// The limit the motion was given: joint velocity (rad/s) for joint motions,
	/// effector speed (mm/s) for Cartesian ones, with the peak effector speed.
	double velocityLimit = 0.0;
	double peakEffectorSpeed = 0.0;
	MotionTrace trace;

	std::string describe() const;
};

/// Drives a simulated robot through the demo's motions: a joint point-to-point
/// motion to the "ready" state, a straight Cartesian line and the line back.
/// Called on one thread; each motion runs on the robot's motion thread and is
/// awaited before the next starts.
class MotionDemo
{
public:
	explicit MotionDemo(Robotics::FakeRobotControlStream& robot);

	/// Runs every motion; stops at the first that fails.
	std::vector<MotionSummary> run();

private:
	MotionSummary moveToReady();
	MotionSummary moveAlongLine(const std::string& name, const Eigen::Isometry3d& target);
	Eigen::Isometry3d effectorPose() const;

	Robotics::FakeRobotControlStream& m_robot;
	const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace Demo
}  // namespace Kestrova
