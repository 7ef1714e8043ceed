/*
 * Computes the flange pose of a six-joint arm by chaining one DH transform per joint. It solves
 * the inverse numerically: from a seed, it repeatedly compares forward(q) with the target,
 * estimates the Jacobian by finite differences and takes a damped least-squares step. poseError
 * feeds both the convergence test and the Jacobian columns. Free functions convert between the
 * six-number pose form and transforms.
 */
#include "Support/ur_rtde/simulation/UrKinematics.h"

#include <cmath>

namespace ur_rtde {
namespace simulation {

namespace {

constexpr double halfPi = 1.5707963267948966;

/// Position error and rotation error (rotation vector) of current against target.
Eigen::Matrix<double, 6, 1> poseError(const Eigen::Isometry3d& current, const Eigen::Isometry3d& target)
{
	Eigen::Matrix<double, 6, 1> error;
	error.head<3>() = target.translation() - current.translation();
	const Eigen::AngleAxisd rotation(target.linear() * current.linear().transpose());
	error.tail<3>() = rotation.axis() * rotation.angle();
	return error;
}

}  // namespace

UrKinematics::DhParameters UrKinematics::ur5e()
{
	// The arrays are in the order a, d, alpha of DhParameters.
	return {{0, -0.425, -0.3922, 0, 0, 0}, {0.1625, 0, 0, 0.1333, 0.0997, 0.0996}, {halfPi, 0, 0, halfPi, -halfPi, 0}};
}

UrKinematics::DhParameters UrKinematics::ur10e()
{
	return {{0, -0.6127, -0.57155, 0, 0, 0}, {0.1807, 0, 0, 0.17415, 0.11985, 0.11655}, {halfPi, 0, 0, halfPi, -halfPi, 0}};
}

std::optional<UrKinematics::DhParameters> UrKinematics::byName(const std::string& model)
{
	if (model == "UR5e")
		return ur5e();
	if (model == "UR10e")
		return ur10e();
	return std::nullopt;
}

UrKinematics::UrKinematics(const DhParameters& parameters)
	: m_dh(parameters)
{}

Eigen::Isometry3d UrKinematics::forward(const JointVector& q) const
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	for (int i = 0; i < 6; ++i)
	{
		const auto index = static_cast<size_t>(i);
		Eigen::Isometry3d link = Eigen::Isometry3d::Identity();
		// Each link is Rz(q[i])·Tz(d)·Tx(a)·Rx(alpha), the standard DH order, chained from base to
		// flange. q is used as the joint angle with no offset.
		link.rotate(Eigen::AngleAxisd(q[i], Eigen::Vector3d::UnitZ()));
		link.translate(Eigen::Vector3d(0.0, 0.0, m_dh.d[index]));
		link.translate(Eigen::Vector3d(m_dh.a[index], 0.0, 0.0));
		link.rotate(Eigen::AngleAxisd(m_dh.alpha[index], Eigen::Vector3d::UnitX()));
		pose = pose * link;
	}
	return pose;
}

std::optional<JointVector> UrKinematics::inverse(
	const Eigen::Isometry3d& target, const JointVector& seed, int maxIterations) const
{
	JointVector q = seed;
	constexpr double step = 1e-7;
	constexpr double damping = 1e-4;
	for (int iteration = 0; iteration < maxIterations; ++iteration)
	{
		const Eigen::Isometry3d current = forward(q);
		const Eigen::Matrix<double, 6, 1> error = poseError(current, target);
		// Tested before each step, so a seed already within tolerance returns unchanged, and
		// maxIterations 0 always returns empty.
		if (error.head<3>().norm() < 1e-6 && error.tail<3>().norm() < 1e-6)
			return q;
		Eigen::Matrix<double, 6, 6> jacobian;
		for (int j = 0; j < 6; ++j)
		{
			JointVector shifted = q;
			shifted[j] += step;
			// Column j is the pose change per radian of joint j, taken as a forward difference
			// over 1e-7 rad.
			jacobian.col(j) = poseError(current, forward(shifted)) / step;
		}
		const Eigen::Matrix<double, 6, 6> normal =
			jacobian * jacobian.transpose() + damping * Eigen::Matrix<double, 6, 6>::Identity();
		// Takes the step Jᵀ(JJᵀ + λI)⁻¹e with λ = 1e-4. The damping keeps the symmetric system
		// positive definite for LDLT near singular poses, at the cost of shorter steps.
		q += jacobian.transpose() * normal.ldlt().solve(error);
	}
	return std::nullopt;
}

Eigen::Isometry3d poseToTransform(const std::array<double, 6>& pose)
{
	Eigen::Isometry3d transform = Eigen::Isometry3d::Identity();
	transform.translation() = Eigen::Vector3d(pose[0], pose[1], pose[2]);
	const Eigen::Vector3d rotation(pose[3], pose[4], pose[5]);
	const double angle = rotation.norm();
	// The vector's length is the angle; a zero vector leaves the identity and avoids dividing by
	// zero.
	if (angle > 0.0)
		transform.linear() = Eigen::AngleAxisd(angle, rotation / angle).toRotationMatrix();
	return transform;
}

std::array<double, 6> transformToPose(const Eigen::Isometry3d& transform)
{
	const Eigen::AngleAxisd rotation(transform.linear());
	const Eigen::Vector3d vector = rotation.axis() * rotation.angle();
	const Eigen::Vector3d position = transform.translation();
	return {position.x(), position.y(), position.z(), vector.x(), vector.y(), vector.z()};
}

}  // namespace simulation
}  // namespace ur_rtde
