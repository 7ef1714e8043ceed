#pragma once

#include <memory>

#include <Eigen/Core>

#include "Source/Control/MotionGenerator.h"

namespace Kestrova {
namespace Robotics {

/// Moves every joint from its current position to a target, each along its own
/// rest-to-rest trapezoidal velocity profile (joints are not synchronised: short
/// moves arrive first and wait). Revolute joints use the rotational limits,
/// prismatic joints the translational ones.
///
/// A stop request brakes every joint from the velocity it has at that moment to
/// rest within the acceleration limits, and the motion finishes once all joints
/// stand still.
///
/// Copyable: a copy clones the parameters and the plan but starts neither
/// initialised nor stopped, so it must be initialised before it is stepped.
class JointPositionMotionGenerator : public MotionGenerator<Eigen::VectorXd>
{
public:
	struct Parameters : MotionGeneratorParametersBase<Parameters>
	{
		/// One target per model joint (rad, mm for prismatic joints).
		Eigen::VectorXd targetJointPositions;
		/// Limits in RateLimits order: mm/s, rad/s, mm/s², rad/s².
		double translationalVelocity = 0.0;
		double rotationalVelocity = 0.0;
		double translationalAcceleration = 0.0;
		double rotationalAcceleration = 0.0;
	};

	explicit JointPositionMotionGenerator(std::unique_ptr<MotionGeneratorParametersInterface> parameters);
	JointPositionMotionGenerator(const JointPositionMotionGenerator& other);
	JointPositionMotionGenerator& operator=(const JointPositionMotionGenerator&) = delete;
	~JointPositionMotionGenerator() override;

	/// Finished, from the second step on, when every joint's profile has come to
	/// rest. Non-positive limits of any joint end the motion with an error at the
	/// current positions.
	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output) override;

protected:
	/// Refuses, with a message in category "JointPositionMotionGenerator", a target
	/// of the wrong length, a negative rotational velocity, a target outside a
	/// joint's limits and a joint that is neither revolute nor prismatic.
	bool initImpl() override;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
