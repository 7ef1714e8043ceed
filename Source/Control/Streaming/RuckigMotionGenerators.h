#pragma once

#include <memory>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Control/MotionGenerator.h"
#include "Source/Control/MotionGeneratorParameters.h"
#include "Source/Control/StreamingMotionGenerator.h"

namespace Kestrova {
namespace Robotics {

class RobotInstance;

/// Follows an effector goal pose that keeps changing while the robot moves (as in
/// teleoperation): each goal pose becomes joint positions by inverse kinematics on
/// the thread that delivers it, and every control cycle advances a jerk-limited
/// joint trajectory by one cycle towards the newest joint goal. Robots with 6 or
/// 7 joints only. Without a stop the motion never ends on its own; after
/// requestStop every joint is brought to rest, goals are refused, and the motion
/// finishes once all joints stand still.
///
/// Threads: init on the thread that starts the motion; operator() on the control
/// thread only, which never waits for a lock; updateGoal on the goal thread, where
/// the inverse kinematics run. Joint goals travel to the control thread through
/// a lock-free single-producer single-consumer queue, the control thread's
/// current joint positions back to the goal thread (as kinematics seed) through a
/// lock-free latest-value exchange. The stop flags are atomic and may be set from
/// any thread.
class RuckigCartesianStreamingMotionGenerator : public MotionGenerator<Eigen::VectorXd>,
												public StreamingMotionGenerator<Eigen::Isometry3d>
{
public:
	struct Parameters : MotionGeneratorParametersBase<Parameters>
	{
		Parameters() = default;
		Parameters(double maxVelocity, double unusedVelocity, double maxAcceleration, double unusedAcceleration, double maxJerk,
			double cycleTime)
			: maxVelocity(maxVelocity)
			, unusedVelocity(unusedVelocity)
			, maxAcceleration(maxAcceleration)
			, unusedAcceleration(unusedAcceleration)
			, maxJerk(maxJerk)
			, cycleTime(cycleTime)
		{}

		/// rad/s, every joint.
		double maxVelocity = 0.0;
		/// Not read.
		double unusedVelocity = 0.0;
		/// rad/s², every joint.
		double maxAcceleration = 0.0;
		/// Not read.
		double unusedAcceleration = 0.0;
		/// rad/s³, every joint.
		double maxJerk = 0.0;
		/// Seconds the trajectory advances per step.
		double cycleTime = 0.0;
	};

	class Impl;

	/// The record must be a Parameters; with another record, none, or a robot
	/// whose joint count is not 6 or 7 the generator is built unusable (logged),
	/// and init fails.
	RuckigCartesianStreamingMotionGenerator(
		std::unique_ptr<MotionGeneratorParametersInterface> parameters, std::shared_ptr<const RobotInstance> robotInstance);
	~RuckigCartesianStreamingMotionGenerator() override;

	/// Ends the motion through a stop to rest; false when the generator is unusable.
	bool requestStop() override;

	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output) override;

	/// Brings every joint to rest; from then on goals are refused.
	bool decelerateToZeroVelocity() override;
	bool endMotionWhenGoalReached() const override;
	/// Clearing the flag is refused (false) once a stop is in progress, which
	/// would otherwise never finish.
	bool setEndMotionWhenGoalReached(bool endMotion) const override;
	/// goal: world pose of the active chain's tip (mm). False when a stop is in
	/// progress; true when the goal was taken, even if its inverse kinematics failed
	/// (the previous joint goal then stays in force).
	bool updateGoal(const Eigen::Isometry3d& goal) override;

protected:
	bool initImpl() override;

private:
	std::unique_ptr<Impl> impl;
};

}  // namespace Robotics
}  // namespace Kestrova
