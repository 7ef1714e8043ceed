#pragma once

#include <memory>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Config/Parameter.h"
#include "Source/Common/ReferenceFrame.h"
#include "Source/Control/TorqueControllers/Axis.h"
#include "Source/Control/TorqueControllers/PlanarCartesianImpedanceController.h"
#include "Source/Control/TorqueControllers/TorqueController.h"
#include "Source/Control/TorqueControllers/UnalignedConstantForceTorqueController.h"

namespace Kestrova {
namespace Robotics {

/// Presses with a constant force along one axis while holding the set-point
/// across it: a planar impedance controller, soft (normalStiffness) along the
/// force axis and "Planar Stiffness (N/m)" across it, plus the constant-force
/// controller; the command is the sum of both, saturated once as a whole.
///
/// Threads: as TorqueControllerBase; the inner controllers run on the same thread.
class ConstantForceTorqueController : public CartesianSetpointTorqueController
{
public:
	class Parameters : public TorqueControllerParametersBase<Parameters>
	{
	public:
		Parameters();
		Parameters(const Parameters&) = default;

		Parameter<double> force{this, "Force (N)", 10.0};
		Parameter<Eigen::Vector2d> planarStiffness{this, "Planar Stiffness (N/m)", Eigen::Vector2d(150.0, 150.0)};
		Parameter<Eigen::Vector3d> rotationalStiffness{this, "Rotational Stiffness (N/rad)", Eigen::Vector3d(30.0, 30.0, 30.0)};
		Parameter<ReferenceFrame> referenceFrame{this, "Reference Frame", ReferenceFrame::Effector};
		Parameter<Axis> axis{this, "Axis", Axis::Z};
	};

	/// N/m along the force axis: soft, so that the force decides the position there.
	static constexpr double normalStiffness = 10.0;

	/// Builds both inner controllers from the parameters as they are now; without
	/// parameters there are none and init fails.
	ConstantForceTorqueController(std::unique_ptr<Parameters> parameters, DynamicsInterface& dynamics);
	~ConstantForceTorqueController() override;

	/// Planar torques plus force torques; fails (finished, error, no torques) when
	/// either inner controller fails. The force controller's abort exception leaves
	/// the cycle.
	TorqueControllerOutput operator()(const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint) override;
	void cycle(
		const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint, TorqueControllerOutput& output) override;

	const PlanarCartesianImpedanceController* planarController() const;
	const UnalignedConstantForceTorqueController* forceController() const;

protected:
	/// Turns off the inner controllers' own saturation and initialises both.
	bool initImpl() override;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
