/*
 * Implements the concrete parts of the robot control interfaces: StatusInterface teardown and
 * location logging, a collision preset remembered only after the robot accepts it, and the
 * dynamics terms. DynamicsInterface's Into forms default to assigning the results of its value
 * forms. DynamicsInterfaceWithFallback sends each term through two helpers that pick the native
 * computation, the state's robot model, or native first with the model on failure. The helpers
 * skip native once a flag records that the default native operation has run. Most errors carry
 * this unit's name and a fixed line.
 */
#include "Source/Runtime/RobotControlInterfaces.h"

#include <functional>

#include "Host/Core/Log.h"
#include "Source/Common/SimpleErrorMessage.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"

namespace Kestrova {
namespace Robotics {

namespace {

// The places reported with these errors are fixed, so that diagnostics and
// the tools that match on them stay stable when this file is edited.
const char* const unitName = "RobotControlInterfaces";
constexpr int unhandledSourceLine = 26;
constexpr int missingVelocityLine = 39;
constexpr int coriolisNativeLine = 48;
constexpr int jacobianNativeLine = 66;
constexpr int gravityNativeLine = 84;

ErrorFrontEnd dynamicsError(const std::string& text, int line)
{
	return ErrorFrontEnd(std::make_unique<SimpleErrorMessage>(text, unitName, line));
}

ErrorFrontEnd unhandledSourceError()
{
	return dynamicsError("Unhandled case in ModelInterfaceBase::computeWithFallback", unhandledSourceLine);
}

/// nativeMissing: the driver has no native term of this kind, so the fallback source skips it.
template <typename Result>
Result computeWithFallback(DynamicsInterface::Source source, const std::atomic<bool>& nativeMissing,
	const std::function<Result()>& native, const std::function<Result()>& model)
{
	// Native and Model return their result as is. With NativeWithModelFallback, a native failure
	// falls through to the model and the native error is dropped. For example, on the first call a
	// driver without an override runs the default native operation, which sets nativeMissing and
	// fails, so the model answers; later calls find the flag set and go straight to the model.
	switch (source)
	{
		case DynamicsInterface::Native: return native();
		case DynamicsInterface::Model: return model();
		case DynamicsInterface::NativeWithModelFallback:
		{
			// Relaxed ordering is enough here: a thread that still reads false only makes one more
			// native call, which fails and reaches the model just the same.
			if (!nativeMissing.load(std::memory_order_relaxed))
			{
				Result nativeResult = native();
				if (nativeResult)
					return nativeResult;
			}
			return model();
		}
	}
	// Reached only for a Source value outside the three enumerators, such as one cast from an int.
	return Utils::makeUnexpected(unhandledSourceError());
}

// On failure this moves the error out and leaves into untouched; on success it assigns the value.
template <typename Result, typename Value>
std::optional<ErrorFrontEnd> assignResult(Result result, Value& into)
{
	if (!result)
		return std::move(result.error());
	into = result.value();
	return std::nullopt;
}

/// The Into form of computeWithFallback: the model writes into the caller's storage.
template <typename Value, typename Native, typename Model>
std::optional<ErrorFrontEnd> computeIntoWithFallback(
	DynamicsInterface::Source source, const std::atomic<bool>& nativeMissing, Native native, Model model, Value& into)
{
	switch (source)
	{
		case DynamicsInterface::Native: return assignResult(native(), into);
		// The model writes directly into the caller's storage and returns its own error, if any;
		// the native path is the only one that assigns a computed value.
		case DynamicsInterface::Model: return model(into);
		case DynamicsInterface::NativeWithModelFallback:
		{
			if (!nativeMissing.load(std::memory_order_relaxed))
			{
				auto nativeResult = native();
				if (nativeResult)
				{
					into = nativeResult.value();
					return std::nullopt;
				}
			}
			return model(into);
		}
	}
	return unhandledSourceError();
}

// Null when the state carries no robot instance; each model lambda turns that into
// missingModelError.
const RobotModel* modelOf(const RobotState& state)
{
	return state.instance ? state.instance->model().get() : nullptr;
}

ErrorFrontEnd missingModelError()
{
	return ErrorFrontEnd(std::make_unique<SimpleErrorMessage>(
		"The robot state has no robot instance, cannot compute its dynamics from the model", __FILE__, __LINE__));
}

}  // namespace

StatusInterface::~StatusInterface()
{
	location.reset();
	motionStarted.disconnectAll();
	motionFinished.disconnectAll();
}

void StatusInterface::setRateLimits(RateLimits limits)
{
	rateLimits = limits;
}

// Logged at debug level with an empty category on every updateRobotLocation, even when the new
// location has the same type as the old one.
void StatusInterface::logLocationTypeChanged()
{
	Log::log(Log::Debug, "", "The robot location type has changed");
}

CollisionDetectionPreset CollisionDetectionPresetInterface::activeCollisionSetting() const
{
	return m_activePreset;
}

// When the robot refuses the preset, the remembered preset stays as it was, which is Off at first.
bool CollisionDetectionPresetInterface::activateCollisionPreset(CollisionDetectionPreset preset)
{
	if (!activateCollisionPresetImpl(preset))
		return false;
	m_activePreset = preset;
	return true;
}

// The default Into forms compute a value and then assign it, so into takes the result's size, but
// the value form still allocates its result.
std::optional<ErrorFrontEnd> DynamicsInterface::computeCoriolisInto(
	const RobotState& state, Source source, Eigen::VectorXd& torques)
{
	return assignResult(computeCoriolis(state, source), torques);
}

std::optional<ErrorFrontEnd> DynamicsInterface::computeJacobianInto(
	const RobotState& state, Source source, Eigen::Matrix<double, 6, Eigen::Dynamic>& jacobian)
{
	return assignResult(computeJacobian(state, source), jacobian);
}

std::optional<ErrorFrontEnd> DynamicsInterface::computeGravityInto(
	const RobotState& state, Source source, Eigen::VectorXd& torques)
{
	return assignResult(computeGravity(state, source), torques);
}

DynamicsInterface::TorquesResult DynamicsInterfaceWithFallback::computeCoriolis(const RobotState& state, Source source)
{
	return computeWithFallback<TorquesResult>(
		source, m_nativeCoriolisMissing, [&] { return computeCoriolisNative(state); },
		[&]() -> TorquesResult {
			const RobotModel* model = modelOf(state);
			if (!model)
				return Utils::makeUnexpected(missingModelError());
			// Coriolis needs measured velocities as well as positions, so a state without
			// velocities fails here; the Jacobian and gravity terms need positions only.
			if (!state.jointState.velocity)
				return Utils::makeUnexpected(
					dynamicsError("Joint velocity is not available, cannot compute Coriolis", missingVelocityLine));
			return model->computeCoriolis(state.jointState.position.measured, state.jointState.velocity->measured);
		});
}

DynamicsInterface::JacobianResult DynamicsInterfaceWithFallback::computeJacobian(const RobotState& state, Source source)
{
	return computeWithFallback<JacobianResult>(
		source, m_nativeJacobianMissing, [&] { return computeJacobianNative(state); },
		[&]() -> JacobianResult {
			const RobotModel* model = modelOf(state);
			if (!model)
				return Utils::makeUnexpected(missingModelError());
			return model->computeJacobian(state.jointState.position.measured);
		});
}

DynamicsInterface::TorquesResult DynamicsInterfaceWithFallback::computeGravity(const RobotState& state, Source source)
{
	return computeWithFallback<TorquesResult>(
		source, m_nativeGravityMissing, [&] { return computeGravityNative(state); },
		[&]() -> TorquesResult {
			const RobotModel* model = modelOf(state);
			if (!model)
				return Utils::makeUnexpected(missingModelError());
			return model->computeGravity(state.jointState.position.measured);
		});
}

// Picks the source the same way as computeCoriolis, but the model path writes into torques in
// place, which a control loop that asks every cycle relies on.
std::optional<ErrorFrontEnd> DynamicsInterfaceWithFallback::computeCoriolisInto(
	const RobotState& state, Source source, Eigen::VectorXd& torques)
{
	return computeIntoWithFallback(
		source, m_nativeCoriolisMissing, [&] { return computeCoriolisNative(state); },
		[&](Eigen::VectorXd& into) -> std::optional<ErrorFrontEnd> {
			const RobotModel* model = modelOf(state);
			if (!model)
				return missingModelError();
			if (!state.jointState.velocity)
				return dynamicsError("Joint velocity is not available, cannot compute Coriolis", missingVelocityLine);
			return model->computeCoriolisInto(state.jointState.position.measured, state.jointState.velocity->measured, into);
		},
		torques);
}

std::optional<ErrorFrontEnd> DynamicsInterfaceWithFallback::computeJacobianInto(
	const RobotState& state, Source source, Eigen::Matrix<double, 6, Eigen::Dynamic>& jacobian)
{
	return computeIntoWithFallback(
		source, m_nativeJacobianMissing, [&] { return computeJacobianNative(state); },
		[&](Eigen::Matrix<double, 6, Eigen::Dynamic>& into) -> std::optional<ErrorFrontEnd> {
			const RobotModel* model = modelOf(state);
			if (!model)
				return missingModelError();
			return model->computeJacobianInto(state.jointState.position.measured, into);
		},
		jacobian);
}

std::optional<ErrorFrontEnd> DynamicsInterfaceWithFallback::computeGravityInto(
	const RobotState& state, Source source, Eigen::VectorXd& torques)
{
	return computeIntoWithFallback(
		source, m_nativeGravityMissing, [&] { return computeGravityNative(state); },
		[&](Eigen::VectorXd& into) -> std::optional<ErrorFrontEnd> {
			const RobotModel* model = modelOf(state);
			if (!model)
				return missingModelError();
			return model->computeGravityInto(state.jointState.position.measured, into);
		},
		torques);
}

// The flag is set before the call fails, so even an override that calls this default marks the
// term missing, and later fallback calls skip native.
DynamicsInterface::TorquesResult DynamicsInterfaceWithFallback::computeCoriolisNative(const RobotState&)
{
	m_nativeCoriolisMissing.store(true, std::memory_order_relaxed);
	return Utils::makeUnexpected(
		dynamicsError("Native Coriolis computation not implemented for this robot model", coriolisNativeLine));
}

DynamicsInterface::JacobianResult DynamicsInterfaceWithFallback::computeJacobianNative(const RobotState&)
{
	m_nativeJacobianMissing.store(true, std::memory_order_relaxed);
	return Utils::makeUnexpected(
		dynamicsError("Native Jacobian computation not implemented for this robot model", jacobianNativeLine));
}

DynamicsInterface::TorquesResult DynamicsInterfaceWithFallback::computeGravityNative(const RobotState&)
{
	m_nativeGravityMissing.store(true, std::memory_order_relaxed);
	return Utils::makeUnexpected(
		dynamicsError("Native gravity computation not implemented for this robot model", gravityNativeLine));
}

}  // namespace Robotics
}  // namespace Kestrova
