/*
 * Holds the lifecycle shared by both generator kinds. init copies the start state and calls the
 * derived planner, and operator() wraps step into a fresh output. The two instantiations at the
 * end match the header's extern declarations.
 */
#include "Source/Control/MotionGenerator.h"

#include "Host/Core/Log.h"

namespace {
const char* const logCategory = "MotionGenerator";
}

namespace Kestrova {
namespace Robotics {

template <typename T>
MotionGenerator<T>::MotionGenerator(std::unique_ptr<MotionGeneratorParametersInterface> parameters)
	: parameters(std::move(parameters))
{}

template <typename T>
MotionGenerator<T>::~MotionGenerator() = default;

template <typename T>
bool MotionGenerator<T>::init(const RobotState& current)
{
	if (!parameters)
	{
		Log::log(Log::Error, logCategory, "No parameters provided");
		return false;
	}
	startState = std::make_unique<RobotState>(current);
	initialized = initImpl();
	return initialized;
}

template <typename T>
bool MotionGenerator<T>::requestStop()
{
	// The flag is set only after a successful init. Being atomic, it can be set from any thread
	// while the control thread reads it.
	if (initialized)
		stopRequested.exchange(true);
	return initialized;
}

template <typename T>
MotionGeneratorOutput<T> MotionGenerator<T>::operator()(const ControlIterationInfo& info)
{
	MotionGeneratorOutput<T> output;
	step(info, output);
	return output;
}

template <typename T>
bool MotionGenerator<T>::canStart() const
{
	return initialized;
}

template class MotionGenerator<Eigen::VectorXd>;
template class MotionGenerator<Eigen::Isometry3d>;

}  // namespace Robotics
}  // namespace Kestrova
