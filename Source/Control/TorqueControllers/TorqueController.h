#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Control/ControlIterationInfo.h"
#include "Source/Control/MotionGeneratorOutput.h"
#include "Source/Control/TorqueControllers/TorqueControllerParameters.h"
#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotState.h"

namespace Kestrova {
namespace Robotics {

/// One cycle's result: joint torques (Nm), one per joint. A failed cycle sets
/// finished and error; its torques are empty or zeros, as each controller says.
using TorqueControllerOutput = MotionGeneratorOutput<Eigen::VectorXd>;

/// The root of the torque controllers: turns the robot state of each control
/// cycle into joint torques, with the Jacobian, gravity and Coriolis terms taken
/// from a DynamicsInterface. Torque controllers convert no units of their own:
/// torques come in the units the dynamics interface gives.
///
/// Life cycle: construct, init with the state at the start, then call the
/// cycle operator of the branch once per control cycle. init may be repeated.
///
/// Threads: one thread at a time drives a controller, its parameters and its
/// dynamics interface (the control loop calling init and the cycles); no locks.
class TorqueControllerBase
{
public:
	/// Owns both.
	TorqueControllerBase(
		std::unique_ptr<TorqueControllerParametersInterface> parameters, std::unique_ptr<DynamicsInterface> dynamics);
	/// Owns the parameters and borrows the interface, which must outlive the controller.
	TorqueControllerBase(std::unique_ptr<TorqueControllerParametersInterface> parameters, DynamicsInterface& dynamics);
	TorqueControllerBase(const TorqueControllerBase&) = delete;
	TorqueControllerBase& operator=(const TorqueControllerBase&) = delete;
	virtual ~TorqueControllerBase();

	/// Copies the state as the start state, takes the joint count from its robot
	/// model and runs initImpl. Without parameters: logs "No parameters provided"
	/// and returns false, changing nothing. A state without a robot instance is
	/// refused (logged, not initialised).
	bool init(const RobotState& state);

	bool isInitialized() const { return initialized; }
	/// Null before the first init that got past its checks.
	const RobotState* startRobotState() const { return startState.get(); }

protected:
	/// The concrete start-up; runs after the start state and joint count are in place.
	virtual bool initImpl() = 0;

	/// finished and error, with jointCount zeros.
	TorqueControllerOutput failureWithZeros() const;
	/// finished and error, with no torques.
	static TorqueControllerOutput failureWithoutTorques();
	/// The same two into a caller's output, without allocating once it has the size.
	void failWithZeros(TorqueControllerOutput& output) const;
	static void failWithoutTorques(TorqueControllerOutput& output);
	/// Whether what has one entry (or column, ...: unit) per joint; logs at level 4
	/// under the category which input is of the wrong size when not. The texts are
	/// plain literals, so that the check allocates nothing when the size is right.
	bool hasOneEntryPerJoint(
		Eigen::Index size, const char* what, const std::string& category, const char* unit = "entries") const;

	bool initialized = false;
	std::int64_t jointCount = 0;
	std::unique_ptr<RobotState> startState;
	std::unique_ptr<TorqueControllerParametersInterface> parameters;
	/// Empty when the interface is borrowed.
	std::unique_ptr<DynamicsInterface> ownedDynamics;
	/// The owned or the borrowed interface; fixed at construction.
	DynamicsInterface* const dynamics;
};

/// A torque controller driven by the cycle's information alone.
class PureTorqueController : public TorqueControllerBase
{
public:
	using TorqueControllerBase::TorqueControllerBase;

	virtual TorqueControllerOutput operator()(const ControlIterationInfo& info) = 0;
	/// The same cycle into a caller-owned output, the form control loops use: once
	/// the output holds torques of the right size, the controllers of this library
	/// allocate nothing, given dynamics that answer in place. Every field is set.
	/// The default assigns the result of operator().
	virtual void cycle(const ControlIterationInfo& info, TorqueControllerOutput& output);
};

/// A torque controller driven by the cycle's information and a target pose in
/// world coordinates (mm).
class CartesianSetpointTorqueController : public TorqueControllerBase
{
public:
	using TorqueControllerBase::TorqueControllerBase;

	virtual TorqueControllerOutput operator()(const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint) = 0;
	/// The same cycle into a caller-owned output (see PureTorqueController::cycle).
	virtual void cycle(
		const ControlIterationInfo& info, const Eigen::Isometry3d& world_T_setpoint, TorqueControllerOutput& output);
};

/// Commands zero torque on every joint.
class NullTorqueController : public PureTorqueController
{
public:
	using PureTorqueController::PureTorqueController;

	/// Never failing: (false, false, jointCount zeros).
	TorqueControllerOutput operator()(const ControlIterationInfo& info) override;
	void cycle(const ControlIterationInfo& info, TorqueControllerOutput& output) override;

protected:
	bool initImpl() override;
};

}  // namespace Robotics
}  // namespace Kestrova
