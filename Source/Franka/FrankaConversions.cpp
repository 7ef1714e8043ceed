/*
 * Converts between the Panda library's robot records and the plug-in's state types, scaling
 * translations between metres and millimetres. A full conversion builds a RobotState once. Later
 * updates use the same fill routine, which overwrites the optional members in place and creates
 * them only when absent, so repeated updates reuse their storage. Flange poses come from the
 * robot's end-effector poses with its own flange-to-end-effector transform removed. Effector poses
 * then add the chosen effector offset on top.
 */
#include "Source/Franka/FrankaConversions.h"

#include <stdexcept>

#include "Host/Core/DateTime.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

namespace {

using Vector7d = Eigen::Matrix<double, 7, 1>;

Eigen::Map<const Vector7d> asVector(const std::array<double, 7>& values)
{
	// This is a view over the array's storage with no copy, so it must not outlive the array.
	return Eigen::Map<const Vector7d>(values.data());
}

/// The inverse of a rigid transform: transposed rotation, translation -Rᵀ·t.
Eigen::Isometry3d rigidInverse(const Eigen::Isometry3d& transform)
{
	// This holds only for a rigid transform, where the transposed rotation is the inverse. For
	// example, a translation of (10, 0, 0) mm with no rotation inverts to (-10, 0, 0).
	Eigen::Isometry3d inverse = Eigen::Isometry3d::Identity();
	inverse.linear() = transform.linear().transpose();
	inverse.translation() = -(inverse.linear() * transform.translation());
	return inverse;
}

void setPoses(CartesianQuantities& quantities, const Eigen::Isometry3d& measured, const Eigen::Isometry3d& desired,
	const Eigen::Isometry3d& commanded)
{
	quantities.measured = measured;
	quantities.desired = desired;
	quantities.commanded = commanded;
}

void setJoints(JointQuantities& quantities, const std::array<double, 7>& measured, const std::array<double, 7>& desired)
{
	// Assigning to vectors of the same size reuses their storage.
	quantities.measured = asVector(measured);
	// Resetting desired would free its storage, so an existing vector is overwritten in place.
	if (quantities.desired)
		*quantities.desired = asVector(desired);
	else
		quantities.desired = Eigen::VectorXd(asVector(desired));
	// The robot record gives no commanded joint values here, so any old ones are cleared.
	quantities.commanded.reset();
}

/// The effector in the flange frame: the override when set, else the model's nominal one.
Eigen::Isometry3d flange_T_effector(const RobotState& target, const std::optional<Eigen::Isometry3d>& override)
{
	if (override)
		return *override;
	if (target.instance && target.instance->model())
		return target.instance->model()->flange_T_effector();
	return Eigen::Isometry3d::Identity();
}

void fill(RobotState& target, const franka::RobotState& state, const std::optional<Eigen::Isometry3d>& override)
{
	// F_T_EE is the robot's own flange-to-end-effector transform. Its inverse maps the robot's
	// end-effector poses back to the flange.
	const Eigen::Isometry3d EE_T_F = rigidInverse(frankaPoseToIsom3(state.F_T_EE));
	// This places the effector relative to the robot's end-effector frame: back to the flange,
	// then out along the chosen offset.
	const Eigen::Isometry3d EE_T_effector = EE_T_F * flange_T_effector(target, override);
	const Eigen::Isometry3d O_T_EE = frankaPoseToIsom3(state.O_T_EE);
	const Eigen::Isometry3d O_T_EE_d = frankaPoseToIsom3(state.O_T_EE_d);
	const Eigen::Isometry3d O_T_EE_c = frankaPoseToIsom3(state.O_T_EE_c);

	JointState& joints = target.jointState;
	setJoints(joints.position, state.q, state.q_d);
	if (!joints.velocity)
		joints.velocity.emplace();
	setJoints(*joints.velocity, state.dq, state.dq_d);
	// Torques are not filled from the robot record, so stale values from an earlier state are
	// dropped.
	joints.torque.reset();
	joints.desiredTorqueWithoutGravity.reset();

	if (!target.cartesianFrames)
		target.cartesianFrames.emplace();
	CartesianFrames& frames = *target.cartesianFrames;
	if (!frames.flange)
		frames.flange.emplace();
	if (!frames.effector)
		frames.effector.emplace();
	// For example, with O_T_EE a pure 500 mm shift in z and F_T_EE a 100 mm shift in z, the flange
	// pose is a 400 mm shift in z.
	setPoses(*frames.flange, O_T_EE * EE_T_F, O_T_EE_d * EE_T_F, O_T_EE_c * EE_T_F);
	setPoses(*frames.effector, O_T_EE * EE_T_effector, O_T_EE_d * EE_T_effector, O_T_EE_c * EE_T_effector);

	// The device timestamp is the robot's own clock. The host timestamp is the wall clock at
	// conversion time, both in ms.
	target.deviceTimestamp = state.time.toMSec();
	target.hostTimestamp = DateTime::currentMillisecondsSinceEpochUtc();
}

}  // namespace

std::uint64_t frankaTimeToTimestamp(const franka::Duration& time)
{
	return time.toMSec();
}

Eigen::Isometry3d frankaPoseToIsom3(const std::array<double, 16>& pose)
{
	Eigen::Isometry3d transform;
	// Eigen's default column-major order matches the array's layout, so the 16 values map over
	// directly.
	transform.matrix() = Eigen::Map<const Eigen::Matrix4d>(pose.data());
	// Only the translation column is scaled; for example, 0.3 m becomes 300 mm. Rotation entries
	// and the bottom row stay as they are.
	transform.translation() *= 1000.0;
	return transform;
}

std::array<double, 16> isom3ToFrankaPose(const Eigen::Isometry3d& pose)
{
	std::array<double, 16> result{};
	Eigen::Map<Eigen::Matrix4d> matrix(result.data());
	matrix = pose.matrix();
	// Rows 0 to 2 of column 3 hold the translation, so 300 mm goes out as 0.3 m.
	matrix.block<3, 1>(0, 3) /= 1000.0;
	return result;
}

franka::JointPositions jointPositionToFrankaJointPosition(const Eigen::VectorXd& jointPositions)
{
	// Longer vectors are accepted and cut to their first seven entries.
	if (jointPositions.size() < 7)
		throw std::invalid_argument(
			"A Panda joint command needs seven joint positions, got " + std::to_string(jointPositions.size()));
	std::array<double, 7> values{};
	Eigen::Map<Vector7d>(values.data()) = jointPositions.head<7>();
	return franka::JointPositions(values);
}

RobotState frankaRobotStateToRobotState(const franka::RobotState& state, const std::shared_ptr<const RobotInstance>& instance)
{
	JointState joints;
	joints.position.measured = asVector(state.q);
	// The zero timestamps are placeholders that fill overwrites. fill reads the model's nominal
	// effector from the instance given here when there is no override.
	RobotState converted(instance, joints, CartesianFrames{}, 0, 0);
	fill(converted, state, instance ? instance->flange_T_effector_override() : std::nullopt);
	return converted;
}

void updateRobotStateFromFranka(
	RobotState& target, const franka::RobotState& state, const std::optional<Eigen::Isometry3d>& flange_T_effector_override)
{
	fill(target, state, flange_T_effector_override);
}

}  // namespace Robotics
}  // namespace Kestrova
