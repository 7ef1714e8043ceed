#pragma once

#include <Eigen/Core>

#include "Source/Control/MotionGenerator.h"

namespace Kestrova {
namespace Robotics {

/// Keeps the robot at its current joint positions, for a limited time or until
/// it is told to stop. Keeps no motion state: every step answers the cycle's
/// desired-or-measured joint positions.
class HoldJointPositionMotionGenerator : public MotionGenerator<Eigen::VectorXd>
{
public:
	struct Parameters : MotionGeneratorParametersBase<Parameters>
	{
		/// Seconds to hold when limited is true.
		double duration = 0.0;
		bool limited = false;
	};

	explicit HoldJointPositionMotionGenerator(std::unique_ptr<MotionGeneratorParametersInterface> parameters);

	/// Finished on a stop request, or once strictly more than duration has passed when limited.
	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output) override;

protected:
	/// True for a hold record and a start state with one position per model joint.
	bool initImpl() override;
};

}  // namespace Robotics
}  // namespace Kestrova
