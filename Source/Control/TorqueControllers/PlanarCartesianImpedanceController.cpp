/*
 * Wraps a CartesianImpedanceController, built in the constructor, whose three translational
 * stiffnesses are arranged from one normal stiffness and two planar ones according to the chosen
 * axis. The rotational stiffness and the reference frame are copied unchanged. initImpl checks the
 * normal stiffness, passes saturateTau on through the kept parameter pointer and initialises the
 * inner controller. Each cycle is handed straight to the inner controller.
 */
#include "Source/Control/TorqueControllers/PlanarCartesianImpedanceController.h"

#include "Host/Core/Log.h"

namespace {
const char* const logCategory = "PlanarCartesianImpedanceController";
}

namespace Kestrova {
namespace Robotics {

namespace {

// Places the normal stiffness on the chosen axis and the planar pair on the other two axes in
// increasing order. Example: Axis::Y, normal 10 and planar (150, 200) give (150, 10, 200). Axis::Z
// and any other value take the default branch.
Eigen::Vector3d translationalStiffness(const PlanarCartesianImpedanceController::Parameters& parameters)
{
	const double normal = parameters.normalStiffness;
	const Eigen::Vector2d& planar = parameters.planarStiffness;
	switch (parameters.axis)
	{
		case Axis::X: return {normal, planar[0], planar[1]};
		case Axis::Y: return {planar[0], normal, planar[1]};
		case Axis::Z:
		default: return {planar[0], planar[1], normal};
	}
}

}  // namespace

struct PlanarCartesianImpedanceController::Impl
{
	std::unique_ptr<CartesianImpedanceController> inner;
	/// Owned by the inner controller.
	CartesianImpedanceController::Parameters* innerParameters = nullptr;
};

PlanarCartesianImpedanceController::PlanarCartesianImpedanceController(
	std::unique_ptr<Parameters> parameters, DynamicsInterface& dynamics)
	: CartesianSetpointTorqueController(std::move(parameters), dynamics)
	, m_impl(std::make_unique<Impl>())
{
	// Without parameters of this type no inner controller is built, so initImpl fails and cycle
	// fails with zeros.
	const auto* planar = dynamic_cast<const Parameters*>(this->parameters.get());
	if (!planar)
		return;
	auto inner = std::make_unique<CartesianImpedanceController::Parameters>();
	inner->translationalStiffness = translationalStiffness(*planar);
	inner->rotationalStiffness = planar->rotationalStiffness;
	inner->referenceFrame = planar->referenceFrame;
	// Kept so that initImpl can set saturateTau on parameters the inner controller owns after the
	// move.
	m_impl->innerParameters = inner.get();
	m_impl->inner = std::make_unique<CartesianImpedanceController>(std::move(inner), dynamics);
}

PlanarCartesianImpedanceController::~PlanarCartesianImpedanceController() = default;

const CartesianImpedanceController::Parameters* PlanarCartesianImpedanceController::innerParameters() const
{
	return m_impl->innerParameters;
}

bool PlanarCartesianImpedanceController::initImpl()
{
	const auto* planar = dynamic_cast<const Parameters*>(parameters.get());
	if (!planar || !m_impl->inner)
	{
		Log::log(Log::Error, logCategory, "The parameters are not those of a planar Cartesian impedance controller");
		return false;
	}
	// Only an exact 0.0 is caught here; any other value, small or negative, is passed on to the
	// inner controller.
	if (planar->normalStiffness == 0.0)
	{
		Log::log(Log::Error, logCategory,
			"The stiffness on the normal axis can't be zero for stability reasons; it can be set to really small values, "
			"depending on the "
			"robot");
		return false;
	}
	// The inner controller saturates only when this one is asked to: a caller that
	// adds torques of its own saturates the sum instead.
	m_impl->innerParameters->saturateTau = planar->saturateTau.value();
	// The inner controller makes its own copy of this start state and takes its own joint count
	// from it.
	return m_impl->inner->init(*startState);
}

TorqueControllerOutput PlanarCartesianImpedanceController::operator()(
	const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint)
{
	TorqueControllerOutput output;
	cycle(info, world_T_setpoint, output);
	return output;
}

void PlanarCartesianImpedanceController::cycle(
	const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint, TorqueControllerOutput& output)
{
	// Fails with jointCount zeros; before any successful init jointCount is 0, so the torques are
	// empty.
	if (!m_impl->inner)
		return failWithZeros(output);
	// The inner controller writes every field of the caller's output directly, with no copy in
	// between.
	m_impl->inner->cycle(info, world_T_setpoint, output);
}

}  // namespace Robotics
}  // namespace Kestrova
