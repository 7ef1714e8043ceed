#include "Source/UniversalRobots/URPoseConversions.h"

#include <algorithm>
#include <cmath>

#include "Host/Core/DateTime.h"
#include "Host/Core/Log.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Support/ur_rtde/RobotState.h"

namespace Kestrova {
namespace Robotics {

namespace {

constexpr double pi = 3.141592653589793;

/// Below this sin θ (and past a quarter turn) the axis is taken from the
/// symmetric part of the rotation: the skew part, 2 sin θ · axis, loses its
/// digits to rounding there.
constexpr double halfTurnSine = 1e-3;

}  // namespace

Eigen::Isometry3d urControllerBaseRotation()
{
	Eigen::Isometry3d rotation = Eigen::Isometry3d::Identity();
	rotation.linear() = Eigen::AngleAxisd(pi, Eigen::Vector3d::UnitZ()).toRotationMatrix();
	return rotation;
}

std::vector<double> isom3ToURPose(const Eigen::Isometry3d& transform)
{
	const Eigen::Vector3d position = transform.translation() / 1000.0;
	const Eigen::Matrix3d m = transform.linear();
	// 2 sin θ · axis; with the trace term this gives θ by atan2, which stays
	// accurate where acos of the trace loses digits (near 0 and near π) and
	// cannot leave its domain through rounding.
	const Eigen::Vector3d skew(m(2, 1) - m(1, 2), m(0, 2) - m(2, 0), m(1, 0) - m(0, 1));
	const double theta = std::atan2(0.5 * skew.norm(), 0.5 * (m.trace() - 1.0));
	const double cosine = 0.5 * (m.trace() - 1.0);
	Eigen::Vector3d rotation = Eigen::Vector3d::Zero();
	if (theta == 0.0)
		rotation.setZero();
	else if (cosine > 0.0 || std::sin(theta) > halfTurnSine)
		rotation = theta / (2.0 * std::sin(theta)) * skew;
	else
	{
		// Near a half turn the skew part vanishes into rounding; the symmetric part
		// (R + Rᵀ)/2 = cos θ·I + (1 − cos θ)·a·aᵀ still holds the axis, best taken
		// from the column with the largest diagonal entry. The skew part, however
		// small, still tells the sign.
		const Eigen::Matrix3d outer = (0.5 * (m + m.transpose()) - cosine * Eigen::Matrix3d::Identity()) / (1.0 - cosine);
		int column = 0;
		outer.diagonal().maxCoeff(&column);
		Eigen::Vector3d axis = outer.col(column) / std::sqrt(std::max(outer(column, column), 1e-300));
		axis.normalize();
		if (axis.dot(skew) < 0.0)
			axis = -axis;
		rotation = theta * axis;
	}
	return {position.x(), position.y(), position.z(), rotation.x(), rotation.y(), rotation.z()};
}

Eigen::Isometry3d URPoseToIsom3(const std::vector<double>& pose)
{
	Eigen::Isometry3d transform = Eigen::Isometry3d::Identity();
	if (pose.size() < 6)
	{
		Log::log(Log::Error, "", "Could not convert a Universal Robot pose to a mat4");
		return transform;
	}
	transform.translation() = Eigen::Vector3d(pose[0], pose[1], pose[2]) * 1000.0;
	const Eigen::Vector3d rotation(pose[3], pose[4], pose[5]);
	const double squaredNorm = rotation.squaredNorm();
	const double angle = std::sqrt(squaredNorm);
	const Eigen::Vector3d axis = squaredNorm > 0.0 ? Eigen::Vector3d(rotation / angle) : rotation;
	if (squaredNorm > 0.0)
		transform.linear() = Eigen::AngleAxisd(angle, axis).toRotationMatrix();
	return transform;
}

URRobotState URRobotStateToURRobotState(ur_rtde::RobotState& state, const std::shared_ptr<const RobotInstance>& instance)
{
	// One copy: every value below belongs to the same package.
	const ur_rtde::RobotState snapshot(state);
	const std::vector<double> q = snapshot.getActual_q();
	JointState jointState;
	jointState.position.measured = Eigen::Map<const Eigen::VectorXd>(q.data(), static_cast<Eigen::Index>(q.size()));

	const auto deviceTimestamp = static_cast<unsigned long long>(snapshot.getTimestamp() * 1000.0);

	const Eigen::Isometry3d rotation = urControllerBaseRotation();
	const Eigen::Isometry3d flangeMeasured = rotation * URPoseToIsom3(snapshot.getActual_TCP_pose());
	const Eigen::Isometry3d flangeCommanded = rotation * URPoseToIsom3(snapshot.getTarget_TCP_pose());
	// The effector in use: the override when set, else the model's nominal one.
	const Eigen::Isometry3d flange_T_effector = instance ? instance->flange_T_effector() : Eigen::Isometry3d::Identity();

	CartesianFrames frames;
	frames.flange.emplace();
	frames.flange->measured = flangeMeasured;
	frames.flange->commanded = flangeCommanded;
	frames.effector.emplace();
	frames.effector->measured = flangeMeasured * flange_T_effector;
	frames.effector->commanded = flangeCommanded * flange_T_effector;

	const unsigned long long hostTimestamp = DateTime::currentMillisecondsSinceEpochUtc();
	URRobotState result(RobotState(instance, jointState, frames, deviceTimestamp, hostTimestamp));

	const uint32_t types = snapshot.getTool_analog_input_types();
	using Type = URRobotState::AnalogIoState::Type;
	result.toolAnalogInputs[0] = {(types & 1u) ? Type::Voltage : Type::Current, snapshot.getTool_analog_input_0()};
	result.toolAnalogInputs[1] = {(types & 2u) ? Type::Voltage : Type::Current, snapshot.getTool_analog_input_1()};
	return result;
}

}  // namespace Robotics
}  // namespace Kestrova
