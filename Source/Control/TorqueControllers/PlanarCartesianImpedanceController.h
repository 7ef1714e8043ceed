#pragma once

#include <memory>

#include <Eigen/Core>

#include "Source/Common/ReferenceFrame.h"
#include "Source/Control/TorqueControllers/Axis.h"
#include "Source/Control/TorqueControllers/CartesianImpedanceController.h"

namespace Kestrova {
namespace Robotics {

/// A Cartesian impedance controller configured by a stiffness along one normal
/// axis and two across it. It hands its work to an inner CartesianImpedanceController
/// built at construction.
///
/// Threads: as TorqueControllerBase.
class PlanarCartesianImpedanceController : public CartesianSetpointTorqueController
{
public:
	/// Plain members, not read from or written to Properties; whoever builds the
	/// set fills every member (a zero normal stiffness is refused at init).
	class Parameters : public TorqueControllerParametersBase<Parameters>
	{
	public:
		/// N/m along the normal axis.
		double normalStiffness = 0.0;
		/// N/m along the two other axes, in increasing axis order.
		Eigen::Vector2d planarStiffness = Eigen::Vector2d::Zero();
		/// Nm/rad about x, y, z.
		Eigen::Vector3d rotationalStiffness = Eigen::Vector3d::Zero();
		ReferenceFrame referenceFrame = ReferenceFrame::Effector;
		Axis axis = Axis::Z;
	};

	/// Builds the inner controller from the parameters as they are now; without
	/// parameters there is no inner controller and init fails.
	PlanarCartesianImpedanceController(std::unique_ptr<Parameters> parameters, DynamicsInterface& dynamics);
	~PlanarCartesianImpedanceController() override;

	/// The inner controller's cycle, unchanged.
	TorqueControllerOutput operator()(const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint) override;
	void cycle(
		const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint, TorqueControllerOutput& output) override;

	/// The inner controller's parameters, as built from this controller's.
	const CartesianImpedanceController::Parameters* innerParameters() const;

protected:
	/// Refuses a normal stiffness of exactly 0; hands "saturateTau" on to the inner
	/// controller and initialises it with the start state.
	bool initImpl() override;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
