/*
 * Implements the life cycle shared by all torque controllers. A controller either owns its
 * dynamics interface or borrows one, and dynamics points at whichever it has. init checks for
 * parameters and a robot model, copies the start state, reads the joint count and then runs
 * initImpl. The failure helpers build failed outputs with zeros or with no torques, and the
 * default cycle adapters assign the result of operator(). NullTorqueController always outputs
 * zeros.
 */
#include "Source/Control/TorqueControllers/TorqueController.h"

#include "Host/Core/Log.h"
#include "Source/Runtime/RobotInstance.h"

namespace {
const char* const logCategory = "TorqueController";
const char* const motionGeneratorLogCategory = "MotionGenerator";
}  // namespace

namespace Kestrova {
namespace Robotics {

TorqueControllerBase::TorqueControllerBase(
	std::unique_ptr<TorqueControllerParametersInterface> parameters, std::unique_ptr<DynamicsInterface> dynamics)
	: parameters(std::move(parameters))
	, ownedDynamics(std::move(dynamics))
	, dynamics(ownedDynamics.get())
{}

TorqueControllerBase::TorqueControllerBase(
	std::unique_ptr<TorqueControllerParametersInterface> parameters, DynamicsInterface& dynamics)
	: parameters(std::move(parameters))
	, dynamics(&dynamics)
{}

TorqueControllerBase::~TorqueControllerBase()
{
	ownedDynamics.reset();
	parameters.reset();
	startState.reset();
}

bool TorqueControllerBase::init(const RobotState& state)
{
	// Returns without touching initialized or startState, so a previous successful init still
	// counts.
	if (!parameters)
	{
		Log::log(Log::Error, motionGeneratorLogCategory, "No parameters provided");
		return false;
	}
	if (!state.instance || !state.instance->model())
	{
		Log::log(
			Log::Error, logCategory, "The start state carries no robot instance; the controller cannot know the robot's joints");
		// The old startState, if any, is kept, while initialized is cleared.
		initialized = false;
		return false;
	}
	startState = std::make_unique<RobotState>(state);
	jointCount = static_cast<std::int64_t>(startState->instance->model()->numberOfJoints());
	// initImpl can rely on startState having a robot model and on jointCount being set.
	initialized = initImpl();
	return initialized;
}

TorqueControllerOutput TorqueControllerBase::failureWithZeros() const
{
	return {true, true, Eigen::VectorXd::Zero(jointCount)};
}

TorqueControllerOutput TorqueControllerBase::failureWithoutTorques()
{
	return {true, true, Eigen::VectorXd()};
}

void TorqueControllerBase::failWithZeros(TorqueControllerOutput& output) const
{
	output.finished = true;
	output.error = true;
	// setZero resizes only when the size differs, so a reused output of the right size is not
	// reallocated.
	output.value.setZero(jointCount);
}

void TorqueControllerBase::failWithoutTorques(TorqueControllerOutput& output)
{
	output.finished = true;
	output.error = true;
	output.value.resize(0);
}

void PureTorqueController::cycle(const ControlIterationInfo& info, TorqueControllerOutput& output)
{
	// The default adapter allocates a new result every cycle; controllers that must not allocate
	// override cycle.
	output = (*this)(info);
}

void CartesianSetpointTorqueController::cycle(
	const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint, TorqueControllerOutput& output)
{
	output = (*this)(info, world_T_setpoint);
}

bool TorqueControllerBase::hasOneEntryPerJoint(
	Eigen::Index size, const char* what, const std::string& category, const char* unit) const
{
	// Succeeds without building any string, so the log text is assembled only when the size is
	// wrong.
	if (size == jointCount)
		return true;
	Log::log(Log::Error, category,
		std::string(what) + " has " + std::to_string(size) + " " + unit + ", but the robot has " + std::to_string(jointCount) +
			" joints");
	return false;
}

bool NullTorqueController::initImpl()
{
	return true;
}

TorqueControllerOutput NullTorqueController::operator()(const ControlIterationInfo&)
{
	// jointCount is 0 before init, which gives an empty vector.
	return {false, false, Eigen::VectorXd::Zero(jointCount)};
}

void NullTorqueController::cycle(const ControlIterationInfo&, TorqueControllerOutput& output)
{
	output.finished = false;
	output.error = false;
	// Writes every field, because the output may hold an earlier cycle's values.
	output.value.setZero(jointCount);
}

}  // namespace Robotics
}  // namespace Kestrova
