#pragma once

#include <memory>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Config/Parameter.h"
#include "Source/Common/ReferenceFrame.h"
#include "Source/Control/TorqueControllers/TorqueController.h"

namespace Kestrova {
namespace Robotics {

/// Holds the effector at the set-point like a spring with a critically damped
/// damper: a stiffness per Cartesian axis (translation x, y, z, rotation x, y, z),
/// damping 2 * sqrt(stiffness), plus the Coriolis torques (no gravity: the robot
/// compensates it). Stiffnesses are SI (N/m, Nm/rad), so the translational pose
/// error, millimetres like every pose of the plug-in, is taken in metres, and the
/// damping acts on the effector velocity J * (measured joint velocities). The
/// Jacobian's linear rows are metres per joint unit, as the robot model gives them.
///
/// A redundant arm's remaining freedom is pulled towards the start joints with
/// "nullspaceStiffness" (0 by default: no nullspace torque).
///
/// Threads: as TorqueControllerBase.
class CartesianImpedanceController : public CartesianSetpointTorqueController
{
public:
	class Parameters : public TorqueControllerParametersBase<Parameters>
	{
	public:
		Parameters();
		Parameters(const Parameters&) = default;

		/// N/m along x, y, z of the reference frame.
		Parameter<Eigen::Vector3d> translationalStiffness{this, "translationalStiffness", Eigen::Vector3d(150.0, 150.0, 150.0)};
		/// Nm/rad about x, y, z of the reference frame.
		Parameter<Eigen::Vector3d> rotationalStiffness{this, "rotationalStiffness", Eigen::Vector3d(30.0, 30.0, 30.0)};
		/// The axes the stiffnesses act along: Base or Effector.
		Parameter<ReferenceFrame> referenceFrame{this, "referenceFrame", ReferenceFrame::Effector};
		/// Nm/rad towards the start joints, inside the Jacobian's nullspace.
		Parameter<double> nullspaceStiffness{this, "nullspaceStiffness", 0.0};
	};

	CartesianImpedanceController(std::unique_ptr<Parameters> parameters, DynamicsInterface& dynamics);
	~CartesianImpedanceController() override;

	/// Fails (finished, error) with empty torques when Coriolis or Jacobian are
	/// unavailable or of the wrong size, with zeros when the effector pose, the joint velocities or the
	/// last commanded torque are missing or of the wrong size, or the frame is
	/// World or Flange ("Not implemented").
	TorqueControllerOutput operator()(const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint) override;
	void cycle(
		const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint, TorqueControllerOutput& output) override;

protected:
	/// Fixes stiffness, damping and the nullspace target from the parameters and
	/// the start state; refuses a start state without the desired torque without
	/// gravity or without joint velocities, and negative or non-finite stiffnesses.
	bool initImpl() override;

private:
	struct Impl;

	/// Takes the cycle's Coriolis torques, Jacobian and joint values into the
	/// controller's storage; false, with the output failed, when one is missing
	/// or of the wrong size.
	bool readCycleInputs(const RobotState& state, TorqueControllerOutput& output);

	std::unique_ptr<Impl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
