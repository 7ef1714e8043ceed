/*
 * Makes one command from two inner controllers: a planar impedance controller that holds the
 * set-point and a constant-force controller. The constructor copies the outer parameters into a
 * parameter set for each inner controller and keeps a raw pointer to each set, which stays usable
 * after ownership passes to the inner controller. initImpl uses those pointers to turn off each
 * inner controller's saturation before its init. Each cycle runs the planar controller, hands its
 * torques to the force controller's cycle, adds both results and saturates the sum once against
 * the robot's last desired torque without gravity.
 */
#include "Source/Control/TorqueControllers/ConstantForceTorqueController.h"

#include "Host/Config/ParamType.h"
#include "Host/Core/Log.h"
#include "Source/Control/TorqueControllers/TorqueControlMath.h"

namespace Kestrova {
namespace Robotics {

namespace {

const std::string logCategory = "ConstantForceTorqueController";

}  // namespace

ConstantForceTorqueController::Parameters::Parameters()
{
	planarStiffness.setLabel("Planar Stiffness (N/m)");
	rotationalStiffness.setLabel("Rotational Stiffness (N/rad)");
	referenceFrame.setLabel("Reference Frame");
	referenceFrame.setAttribute("values", "World, Base, Flange, Effector");
	referenceFrame.setParamType(PropertiesDetail::EnumChoice);
}

struct ConstantForceTorqueController::Impl
{
	std::unique_ptr<PlanarCartesianImpedanceController> planar;
	std::unique_ptr<UnalignedConstantForceTorqueController> force;
	/// Owned by the inner controllers.
	PlanarCartesianImpedanceController::Parameters* planarParameters = nullptr;
	UnalignedConstantForceTorqueController::Parameters* forceParameters = nullptr;
	/// The inner controllers' results of the cycle, kept so that a cycle allocates nothing.
	TorqueControllerOutput planarOutput;
	TorqueControllerOutput forceOutput;

	// Destroys the force controller before the planar one, the reverse of the order they are built
	// in; the two parameter pointers dangle after this.
	~Impl()
	{
		force.reset();
		planar.reset();
	}
};

ConstantForceTorqueController::ConstantForceTorqueController(std::unique_ptr<Parameters> parameters, DynamicsInterface& dynamics)
	: CartesianSetpointTorqueController(std::move(parameters), dynamics)
	, m_impl(std::make_unique<Impl>())
{
	// A null parameter set, or one of another type, leaves both inner controllers null; initImpl
	// then refuses to start and cycle fails.
	const auto* own = dynamic_cast<const Parameters*>(this->parameters.get());
	if (!own)
		return;

	auto planar = std::make_unique<PlanarCartesianImpedanceController::Parameters>();
	// Overwritten in initImpl before each inner init, so this value never reaches a running cycle.
	planar->saturateTau = true;
	// The fixed 10 N/m along the force axis, so that the applied force sets the position on that
	// axis.
	planar->normalStiffness = normalStiffness;
	planar->planarStiffness = own->planarStiffness.value();
	planar->rotationalStiffness = own->rotationalStiffness.value();
	planar->referenceFrame = own->referenceFrame.value();
	planar->axis = own->axis.value();
	// Taken before the move, because initImpl still has to change saturateTau on parameters the
	// inner controller owns.
	m_impl->planarParameters = planar.get();
	m_impl->planar = std::make_unique<PlanarCartesianImpedanceController>(std::move(planar), dynamics);

	auto force = std::make_unique<UnalignedConstantForceTorqueController::Parameters>();
	force->force = own->force.value();
	force->referenceFrame = own->referenceFrame.value();
	force->axis = own->axis.value();
	m_impl->forceParameters = force.get();
	m_impl->force = std::make_unique<UnalignedConstantForceTorqueController>(std::move(force), dynamics);
}

ConstantForceTorqueController::~ConstantForceTorqueController() = default;

const PlanarCartesianImpedanceController* ConstantForceTorqueController::planarController() const
{
	return m_impl->planar.get();
}

const UnalignedConstantForceTorqueController* ConstantForceTorqueController::forceController() const
{
	return m_impl->force.get();
}

bool ConstantForceTorqueController::initImpl()
{
	if (!m_impl->planar || !m_impl->force)
	{
		Log::log(Log::Error, logCategory, "The parameters are not those of a constant-force controller");
		return false;
	}
	// startState is the copy TorqueControllerBase::init made just before calling initImpl; the sum
	// is saturated against this torque in each cycle.
	if (!startState->jointState.desiredTorqueWithoutGravity)
	{
		Log::log(Log::Error, "", "This controller requires knowledge of the desired torque without gravity term");
		return false;
	}
	// This controller saturates the sum; saturating one term against the last whole
	// command would drag that term towards the other one.
	m_impl->planarParameters->saturateTau = false;
	// Both inner inits always run, even when the first fails; the results are combined only
	// afterwards.
	const bool planarStarted = m_impl->planar->init(*startState);
	m_impl->forceParameters->saturateTau = false;
	const bool forceStarted = m_impl->force->init(*startState);
	return planarStarted && forceStarted;
}

TorqueControllerOutput ConstantForceTorqueController::operator()(
	const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint)
{
	TorqueControllerOutput output;
	cycle(info, world_T_setpoint, output);
	return output;
}

void ConstantForceTorqueController::cycle(
	const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint, TorqueControllerOutput& output)
{
	// Guards against cycling before init succeeded or after a constructor that got the wrong
	// parameters.
	if (!initialized || !m_impl->planar || !m_impl->force)
	{
		Log::log(Log::Error, logCategory, "The controller runs only after a successful init");
		return failWithoutTorques(output);
	}
	TorqueControllerOutput& planar = m_impl->planarOutput;
	// Writes into storage kept in Impl, so after the first cycle no new torque vector is
	// allocated.
	m_impl->planar->cycle(info, world_T_setpoint, planar);
	if (planar.error)
		return failWithoutTorques(output);
	TorqueControllerOutput& force = m_impl->forceOutput;
	m_impl->force->cycle(info, planar.value, force);
	if (force.error)
		return failWithoutTorques(output);

	// Both terms must have one entry per joint; each inner controller has already reported failure
	// for missing inputs.
	output.value = planar.value + force.value;
	if (parameters->saturateTau.value())
	{
		// The last command comes from this cycle's robot state, not from the start state.
		const auto& last = info.robotState->jointState.desiredTorqueWithoutGravity;
		if (!last || !hasOneEntryPerJoint(last->size(), "The desired torque without gravity", logCategory))
			return failWithoutTorques(output);
		// Example: the sum is 5.0 Nm and the last command is 3.2 Nm on a joint, so that joint gets
		// 4.2 Nm, at most 1 Nm per cycle away from the last command.
		saturateTorqueRateInPlace(output.value, *last);
	}
	// Set every cycle because the caller-owned output may still carry the flags of an earlier
	// failed cycle.
	output.finished = false;
	output.error = false;
}

}  // namespace Robotics
}  // namespace Kestrova
