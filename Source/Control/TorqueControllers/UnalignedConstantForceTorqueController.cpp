/*
 * Runs a constant-force press as a torque controller. initImpl checks the parameters, the torque
 * measurements and the gravity torques, and records the external torque present at the start. Each
 * cycle then maps a force along one axis to joint torques through the Jacobian and adds a
 * proportional-integral correction on the joint torques. It also updates the distance hysteresis
 * and the filtered force target used by the next cycle. All state between cycles lives in Impl,
 * and cycle fails with zeros until init has succeeded. Both operator() overloads and the
 * one-argument cycle funnel into the three-argument cycle.
 */
#include "Source/Control/TorqueControllers/UnalignedConstantForceTorqueController.h"

#include <stdexcept>

#include "Host/Config/ParamType.h"
#include "Host/Core/Log.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

namespace {

const std::string logCategory = "UnalignedConstantForceTorqueController";
const std::string noTorqueMeasurements = "This robot doesn't provide joint torque measurements";

}  // namespace

// The four names are offered as enum choices, but cycle handles only Base and Effector and fails
// the cycle on the others.
UnalignedConstantForceTorqueController::Parameters::Parameters()
{
	referenceFrame.setLabel("Reference Frame");
	referenceFrame.setAttribute("values", "World, Base, Flange, Effector");
	referenceFrame.setParamType(PropertiesDetail::EnumChoice);
}

struct UnalignedConstantForceTorqueController::Impl
{
	/// Force target / 9.8, low-pass filtered; 0 at construction, so the force fades in.
	double filteredForceTarget = 0.0;
	double forceTarget = 0.0;
	HysteresisState hysteresis = Near;
	// Sized to jointCount and cleared in initImpl; it then accumulates the dt-weighted torque
	// error across cycles.
	Eigen::VectorXd torqueErrorIntegral;
	Eigen::VectorXd initialExternalTorque;
	/// Working values of the cycle, kept so that a cycle allocates nothing.
	Eigen::Matrix<double, 6, Eigen::Dynamic> jacobian;
	Eigen::VectorXd forceTorque;
	Eigen::VectorXd torqueError;
	Eigen::VectorXd noTorqueIn;
	Parameters* parameters = nullptr;
};

UnalignedConstantForceTorqueController::UnalignedConstantForceTorqueController(
	std::unique_ptr<Parameters> parameters, DynamicsInterface& dynamics)
	: PureTorqueController(std::move(parameters), dynamics)
	, m_impl(std::make_unique<Impl>())
{}

UnalignedConstantForceTorqueController::~UnalignedConstantForceTorqueController() = default;

UnalignedConstantForceTorqueController::HysteresisState UnalignedConstantForceTorqueController::hysteresisState() const
{
	return m_impl->hysteresis;
}

double UnalignedConstantForceTorqueController::forceTarget() const
{
	return m_impl->forceTarget;
}

double UnalignedConstantForceTorqueController::filteredForceTarget() const
{
	return m_impl->filteredForceTarget;
}

bool UnalignedConstantForceTorqueController::initImpl()
{
	// Init fails unless the stored parameters are this controller's own type, since cycle reads
	// force, axis and frame from them.
	auto* typed = dynamic_cast<Parameters*>(parameters.get());
	if (!typed)
	{
		Log::log(Log::Error, logCategory, "The parameters are not those of a constant-force controller");
		return false;
	}
	const JointState& joints = startState->jointState;
	if (!joints.torque)
	{
		Log::log(Log::Error, "", noTorqueMeasurements);
		return false;
	}
	const auto gravity = dynamics->computeGravity(*startState, DynamicsInterface::NativeWithModelFallback);
	if (!gravity)
	{
		Log::log(Log::Error, "", noTorqueMeasurements);
		// The line above is all the user sees otherwise; the external torque needs the gravity torques too.
		Log::log(Log::Error, logCategory,
			"The gravity torques at the start are not available, so the external torque cannot be measured: " +
				gravity.error().message());
		return false;
	}
	if (!hasOneEntryPerJoint(joints.torque->measured.size(), "The measured joint torque", logCategory) ||
		!hasOneEntryPerJoint(gravity.value().size(), "The gravity torque", logCategory))
		return false;
	m_impl->parameters = typed;
	// Example: a measured 5 Nm and a gravity torque of 4.2 Nm on a joint give 0.8 Nm, which later
	// cycles subtract as the torque present before the press.
	m_impl->initialExternalTorque = joints.torque->measured - gravity.value();
	m_impl->torqueErrorIntegral.setZero(jointCount);
	return true;
}

TorqueControllerOutput UnalignedConstantForceTorqueController::operator()(const ControlIterationInfo& info)
{
	TorqueControllerOutput output;
	cycle(info, output);
	return output;
}

void UnalignedConstantForceTorqueController::cycle(const ControlIterationInfo& info, TorqueControllerOutput& output)
{
	m_impl->noTorqueIn.setZero(jointCount);
	cycle(info, m_impl->noTorqueIn, output);
}

TorqueControllerOutput UnalignedConstantForceTorqueController::operator()(
	const ControlIterationInfo& info, const Eigen::VectorXd& torqueIn)
{
	TorqueControllerOutput output;
	cycle(info, torqueIn, output);
	return output;
}

void UnalignedConstantForceTorqueController::cycle(
	const ControlIterationInfo& info, const Eigen::VectorXd& torqueIn, TorqueControllerOutput& output)
{
	Impl& impl = *m_impl;
	if (!initialized || !impl.parameters)
	{
		Log::log(Log::Error, logCategory, "The controller runs only after a successful init");
		return failWithZeros(output);
	}
	if (!info.tau_desired)
	{
		Log::log(Log::Error, "", "This controller needs tau_desired");
		return failWithZeros(output);
	}
	if (!info.robotState || !info.robotState->cartesianFrames || !info.robotState->cartesianFrames->effector)
	{
		Log::log(Log::Error, logCategory, "The cycle's state does not report the effector's commanded and desired poses");
		return failWithZeros(output);
	}
	if (!hasOneEntryPerJoint(info.tau_desired->size(), "tau_desired", logCategory) ||
		!hasOneEntryPerJoint(torqueIn.size(), "The torque of the other controllers", logCategory))
		return failWithZeros(output);
	const RobotState& state = *info.robotState;
	const double time = info.timeSinceStart;

	const CartesianQuantities& effector = *state.cartesianFrames->effector;
	const double distance =
		(effector.commandedOrDesiredOrMeasured().translation() - effector.desiredOrMeasured().translation()).norm();
	// The first cycle (time 0) never aborts. Afterwards, poses 0.2 mm apart throw and poses 0.12
	// mm apart do not.
	if (time > 0.0 && distance > abortDistance)
		throw std::runtime_error("Aborting; too far away from commanded pose!");

	if (dynamics->computeJacobianInto(state, DynamicsInterface::NativeWithModelFallback, impl.jacobian) ||
		!hasOneEntryPerJoint(impl.jacobian.cols(), "The Jacobian", logCategory, "columns"))
		return failWithZeros(output);

	const Parameters& parameters = *impl.parameters;
	const int axis = static_cast<int>(parameters.axis.value());
	if (axis < 0 || axis > 2)
	{
		Log::log(Log::Error, logCategory, "The axis " + std::to_string(axis) + " is none of x (0), y (1), z (2)");
		return failWithZeros(output);
	}
	Eigen::Vector3d force = Eigen::Vector3d::Zero();
	// This uses the filtered target left by the previous cycle, because the update at the end of
	// cycle takes effect next time. After one cycle at 10 N, the filtered target is 0.005 ×
	// 10/9.8, so 0.05 N is applied.
	force[axis] = forceScale * impl.filteredForceTarget;

	// The Jacobian is in the base frame, so the force is turned into base axes.
	const auto base_T_effector = state.base_T_effector();
	if (!base_T_effector)
		return failWithZeros(output);
	// Base needs no rotation, and Effector is rotated into base axes; World, Flange or any other
	// frame fails the cycle.
	switch (parameters.referenceFrame.value())
	{
		case ReferenceFrame::Base: break;
		case ReferenceFrame::Effector: force = base_T_effector->rotation() * force; break;
		default:
			Log::log(Log::Error, "", "Frame not handled in UnalignedConstantForceTorqueController");
			return failWithZeros(output);
	}

	impl.forceTorque.resize(impl.jacobian.cols());
	for (Eigen::Index joint = 0; joint < impl.jacobian.cols(); ++joint)
		impl.forceTorque(joint) = impl.jacobian.col(joint).head<3>().dot(force);
	// The feedback is tau_desired minus the other controllers' torque and minus the external
	// torque measured at init; the error is what the force term asks for beyond that.
	impl.torqueError = impl.forceTorque - (*info.tau_desired - torqueIn - impl.initialExternalTorque);
	impl.torqueErrorIntegral += info.dt * impl.torqueError;
	// Example: forceTorque 2 Nm, error 0.4 Nm and integral 0.1 Nm·s give 2 + 0.2 + 0.2 = 2.4 Nm.
	output.value = impl.forceTorque + proportionalGain * impl.torqueError + integralGain * impl.torqueErrorIntegral;

	// Example: from Near, 0.07 mm gives Drifting and the force stays on. After going above 0.1 mm
	// (Far), 0.07 mm gives Returning, and the force stays off until the distance drops to 0.05 mm
	// or less.
	if (time <= 0.0 || distance <= lowerDistanceThreshold)
		impl.hysteresis = Near;
	else if (distance <= upperDistanceThreshold)
		impl.hysteresis = (impl.hysteresis == Near || impl.hysteresis == Drifting) ? Drifting : Returning;
	else
		impl.hysteresis = Far;
	const bool forceOn = impl.hysteresis == Near || impl.hysteresis == Drifting;
	impl.forceTarget = forceOn ? parameters.force.value() / 9.8 : 0.0;
	// First-order low-pass: each cycle moves 0.5 % of the way to the target, so about 63 % of a
	// step is reached after 200 cycles.
	impl.filteredForceTarget = (1.0 - filterGain) * impl.filteredForceTarget + filterGain * impl.forceTarget;

	// A successful cycle reports neither finished nor error, so the controller does not end by
	// itself.
	output.finished = false;
	output.error = false;
}

}  // namespace Robotics
}  // namespace Kestrova
