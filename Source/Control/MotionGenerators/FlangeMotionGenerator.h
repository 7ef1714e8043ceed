#pragma once

#include <memory>

#include <Eigen/Core>

#include "Source/Control/MotionGenerator.h"

namespace Kestrova {
namespace Robotics {

/// Turns the flange joint (the last entry of the joint vector) by a given angle
/// along a trapezoidal profile, keeping it 0.1 rad inside its position limits;
/// the other joints hold. It turns towards positive angles from a negative
/// position and towards negative angles otherwise.
///
/// A stop request brakes the flange joint to rest within rotationalAcceleration
/// and then finishes the motion.
class FlangeMotionGenerator : public MotionGenerator<Eigen::VectorXd>
{
public:
	struct Parameters : MotionGeneratorParametersBase<Parameters>
	{
		/// Maximum velocity of the turn (rad/s).
		double velocity = 0.0;
		/// How far to turn (rad).
		double angle = 0.0;
		/// Limits in RateLimits order; only the rotational acceleration is used.
		double translationalVelocity = 0.0;
		double rotationalVelocity = 0.0;
		double translationalAcceleration = 0.0;
		double rotationalAcceleration = 0.0;
	};

	/// The margin kept to the flange joint's position limits (rad).
	static constexpr double limitMargin = 0.1;

	explicit FlangeMotionGenerator(std::unique_ptr<MotionGeneratorParametersInterface> parameters);
	~FlangeMotionGenerator() override;

	/// Without a successful init: finished, error and an empty vector.
	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output) override;

protected:
	/// Refuses a record of another type silently, and a non-positive velocity or
	/// acceleration with a message in category "MotionGenerator".
	bool initImpl() override;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
