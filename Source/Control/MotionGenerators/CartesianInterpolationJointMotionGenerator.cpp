#include "Source/Control/MotionGenerators/CartesianInterpolationJointMotionGenerator.h"

#include "Host/Core/Log.h"
#include "Source/Control/MotionGenerators/JointSetpoints.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

CartesianInterpolationJointMotionGenerator::CartesianInterpolationJointMotionGenerator(
	std::unique_ptr<MotionGeneratorParametersInterface> parameters)
	: MotionGenerator(parameters ? parameters->clone() : nullptr)
	, m_inner(std::move(parameters))
{}

CartesianInterpolationJointMotionGenerator::CartesianInterpolationJointMotionGenerator(
	const CartesianInterpolationJointMotionGenerator& other)
	: MotionGenerator(other.parameters ? other.parameters->clone() : nullptr)
	, m_inner(other.m_inner)
{
	if (other.startState)
		startState = std::make_unique<RobotState>(*other.startState);
}

CartesianInterpolationJointMotionGenerator::~CartesianInterpolationJointMotionGenerator() = default;

double CartesianInterpolationJointMotionGenerator::duration() const
{
	return m_inner.duration();
}

bool CartesianInterpolationJointMotionGenerator::initImpl()
{
	return m_inner.init(*startState);
}

MotionGeneratorOutput<Eigen::VectorXd> CartesianInterpolationJointMotionGenerator::operator()(const ControlIterationInfo& info)
{
	if (stopRequested.load())
		m_inner.requestStop();
	const Eigen::VectorXd& q = currentJointPositions(info, *startState);
	const auto out = m_inner(info);
	if (out.error)
	{
		Log::log(Log::Error, "", "Cartesian pose interpolation failed, aborting motion");
		return {true, true, q};
	}
	// Newton steps from the cycle's joints: the joints follow the line continuously.
	m_joints = q;
	if (const auto error = startState->instance->inverseKinematicsNear(out.value, m_joints))
	{
		Log::log(Log::Error, "", "Inverse kinematics failed, aborting motion");
		Log::log(Log::Debug, "", "The solver's reason: " + error->message());
		return {true, true, q};
	}
	return {out.finished, false, m_joints};
}

}  // namespace Robotics
}  // namespace Kestrova
