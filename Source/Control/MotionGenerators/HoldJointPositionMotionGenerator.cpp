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

MotionGeneratorOutput<Eigen::VectorXd> HoldJointPositionMotionGenerator::operator()(const ControlIterationInfo& info)
{
	const auto& hold = static_cast<const Parameters&>(*parameters);
	MotionGeneratorOutput<Eigen::VectorXd> output;
	output.value = currentJointPositions(info, *startState);
	output.finished = stopRequested.load() || (hold.limited && info.timeSinceStart > hold.duration);
	return output;
}

}  // namespace Robotics
}  // namespace Kestrova
