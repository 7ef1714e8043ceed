#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Control/MotionGenerator.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A state of the instance at these joints, measured and desired alike.
RobotState stateAt(const std::shared_ptr<RobotInstance>& instance, const Eigen::VectorXd& q);

/// Every set-point a motion produced, one per 1 ms cycle, and how it ended.
struct JointRun
{
	static constexpr double cycleTime = 0.001;
	std::vector<Eigen::VectorXd> setpoints;
	bool finished = false;
	bool error = false;
	/// The iteration of the step that reported finished (or the last one).
	int lastIteration = -1;

	/// Largest |finite-difference velocity| of a joint over the run, starting at rest at start.
	double peakVelocity(Eigen::Index joint, const Eigen::VectorXd& start) const;
	/// Largest |second finite difference| / cycle² of a joint, starting at rest at start.
	double peakAcceleration(Eigen::Index joint, const Eigen::VectorXd& start) const;
};

/// Drives a joint generator the way a robot that follows its set-points
/// exactly would: init with the start joints, then a step every 1 ms with the
/// previous set-point fed back as the desired and measured joints, until it
/// reports finished or maxSeconds pass. beforeStep runs before every step with
/// the iteration about to be stepped.
JointRun runJointMotion(MotionGenerator<Eigen::VectorXd>& generator, const std::shared_ptr<RobotInstance>& instance,
	const Eigen::VectorXd& start, double maxSeconds, const std::function<void(int)>& beforeStep = {});

/// Steps a pose generator every 1 ms from a state at the start joints (the
/// Cartesian generator plans from the state and reads it again only on a stop).
std::vector<MotionGeneratorOutput<Eigen::Isometry3d>> runPoseMotion(MotionGenerator<Eigen::Isometry3d>& generator,
	const RobotState& start, double maxSeconds, const std::function<void(int)>& beforeStep = {});

/// A Panda arm robot, and its "ready" joints.
std::shared_ptr<RobotInstance> pandaArmInstance();
Eigen::VectorXd pandaReady();

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
