#pragma once

#include <memory>
#include <optional>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A serial arm of revolute joints, loaded once per joint count and shared.
std::shared_ptr<const RobotModel> serialArmModel(int joints);
std::shared_ptr<RobotInstance> serialArmInstance(int joints);

/// Dynamics that answer what the test sets: a Jacobian, Coriolis and gravity
/// torques, or an error for a term whose value is empty. Counts the calls.
class FakeDynamics : public DynamicsInterface
{
public:
	TorquesResult computeCoriolis(const RobotState& state, Source source) override;
	JacobianResult computeJacobian(const RobotState& state, Source source) override;
	TorquesResult computeGravity(const RobotState& state, Source source) override;

	std::optional<Eigen::Matrix<double, 6, Eigen::Dynamic>> jacobian;
	std::optional<Eigen::VectorXd> coriolis;
	std::optional<Eigen::VectorXd> gravity;
	int calls = 0;
	/// The sources asked for, all calls together; -1 before the first.
	int lastSource = -1;
};

/// A Jacobian whose first columns are the identity: joint i moves the effector
/// along (or about) Cartesian axis i, one metre (radian) per unit.
Eigen::Matrix<double, 6, Eigen::Dynamic> identityJacobian(int joints);

/// What the controllers read of a robot state, with the effector
/// pose reported in the base frame (mm).
struct StateRecipe
{
	Eigen::VectorXd positions;
	std::optional<Eigen::VectorXd> velocities;
	std::optional<Eigen::VectorXd> desiredTorqueWithoutGravity;
	std::optional<Eigen::VectorXd> measuredTorque;
	Eigen::Isometry3d base_T_effector = Eigen::Isometry3d::Identity();
	std::optional<Eigen::Isometry3d> commandedEffector;
	std::optional<Eigen::Isometry3d> desiredEffector;
	bool reportEffector = true;
};

/// A state of the instance with zero velocities and zero desired torque unless
/// the recipe asks otherwise.
RobotState makeState(const std::shared_ptr<RobotInstance>& instance, const StateRecipe& recipe);
/// A recipe for a resting robot of that many joints at the given effector pose.
StateRecipe restingRecipe(int joints, const Eigen::Isometry3d& base_T_effector = Eigen::Isometry3d::Identity());

Eigen::Isometry3d translation(double x, double y, double z);

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
