/*
 * Holds the joints by answering the cycle's current positions at every step. initImpl only checks
 * the record type and the start vector's length. step ends on a stop request or, when limited,
 * once duration has passed.
 */
#include "Source/Control/MotionGenerators/HoldJointPositionMotionGenerator.h"

#include "Source/Control/MotionGenerators/JointSetpoints.h"

namespace Kestrova {
namespace Robotics {

HoldJointPositionMotionGenerator::HoldJointPositionMotionGenerator(std::unique_ptr<MotionGeneratorParametersInterface> parameters)
	: MotionGenerator(std::move(parameters))
{}

bool HoldJointPositionMotionGenerator::initImpl()
{
	return dynamic_cast<const Parameters*>(parameters.get()) &&
		matchesModel(startState->jointState.position.desiredOrMeasured(), *startState);
}

void HoldJointPositionMotionGenerator::step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output)
{
	// Unchecked cast, relying on initImpl having accepted the record type.
	const auto& hold = static_cast<const Parameters&>(*parameters);
	output.value = currentJointPositions(info, *startState);
	output.finished = stopRequested.load() || (hold.limited && info.timeSinceStart > hold.duration);
	output.error = false;
}

}  // namespace Robotics
}  // namespace Kestrova
