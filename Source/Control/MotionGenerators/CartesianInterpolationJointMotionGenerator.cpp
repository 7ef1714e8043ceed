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
	m_hasSolution = false;
	return m_inner.init(*startState);
}

void CartesianInterpolationJointMotionGenerator::step(
	const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output)
{
	if (stopRequested.load())
		m_inner.requestStop();
	const Eigen::VectorXd& q = currentJointPositions(info, *startState);
	m_inner.step(info, m_pose);
	if (m_pose.error)
	{
		Log::log(Log::Error, "", "Cartesian pose interpolation failed, aborting motion");
		output = {true, true, q};
		return;
	}
	// Newton steps from the previous cycle's solution (the cycle's joints at the
	// first): the joints follow the line continuously. A state that lags a cycle
	// behind, as a publisher that is not the control loop can leave it, would
	// otherwise start an arm with spare joints from another point of its null space.
	output.value = m_hasSolution && m_solution.size() == q.size() ? m_solution : q;
	if (const auto error = startState->instance->inverseKinematicsNear(m_pose.value, output.value))
	{
		Log::log(Log::Error, "", "Inverse kinematics failed, aborting motion");
		Log::log(Log::Debug, "", "The solver's reason: " + error->message());
		output = {true, true, q};
		return;
	}
	m_solution = output.value;
	m_hasSolution = true;
	output.finished = m_pose.finished;
	output.error = false;
}

}  // namespace Robotics
}  // namespace Kestrova
