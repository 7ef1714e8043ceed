#pragma once

#include <array>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Support/franka/src/PandaLimits.h"

namespace franka {
namespace detail {

using Vector7d = Eigen::Matrix<double, 7, 1>;
using Matrix7d = Eigen::Matrix<double, 7, 7>;
using Jacobian = Eigen::Matrix<double, 6, 7>;

/// A payload fixed to the flange.
struct Load
{
	double mass = 0.0;
	/// Centre of mass in the flange frame, m.
	Eigen::Vector3d flange_x_centre = Eigen::Vector3d::Zero();
	/// Inertia about the centre of mass, flange axes, kg·m².
	Eigen::Matrix3d inertia = Eigen::Matrix3d::Zero();
};

/// Kinematics and rigid-body dynamics of the Panda arm: seven revolute joints,
/// each turning about the z axis of its own frame, placed by fixed transforms
/// from the published kinematic data (the same frames as the arm's URDF), with
/// the links' masses, centres of mass and inertias, and each joint's motor
/// inertia seen through its gear (rotorInertia). Immutable; every member is
/// safe to call from several threads at once, and none allocates.
class PandaModel
{
public:
	/// The one shared model.
	static const PandaModel& instance();

	/// The motor's rotor inertia times the square of the gear ratio, kg·m²: a
	/// geared joint accelerates its rotor too. On the wrist it outweighs the
	/// link itself (joint 7 carries 0.0014 kg·m² of link), which is what keeps a
	/// 1 kHz torque loop that damps the wrist stable on the arm.
	static constexpr std::array<double, 7> rotorInertia{{0.1, 0.1, 0.1, 0.1, 0.05, 0.05, 0.05}};

	/// Flange in the base frame.
	Eigen::Isometry3d flangePose(const Vector7d& q) const;
	/// Joint frames 1..7 (indices 0..6) and the flange (index 7) in the base frame.
	void framePoses(const Vector7d& q, std::array<Eigen::Isometry3d, 8>& O_T_frames) const;
	/// Jacobian (linear rows first, base axes) of a point fixed to the flange,
	/// given as its pose in the flange frame; frameIndex < 7 takes the point on
	/// that joint frame instead, where only the joints up to it contribute.
	Jacobian zeroJacobian(const Vector7d& q, int frameIndex, const Eigen::Isometry3d& frame_T_point) const;

	/// Joint torques for the motion (q, dq, ddq) under the gravity vector (base frame, m/s²).
	Vector7d inverseDynamics(
		const Vector7d& q, const Vector7d& dq, const Vector7d& ddq, const Eigen::Vector3d& gravity, const Load& load) const;
	Matrix7d massMatrix(const Vector7d& q, const Load& load) const;
	/// C(q, dq)·dq.
	Vector7d coriolis(const Vector7d& q, const Vector7d& dq, const Load& load) const;
	Vector7d gravity(const Vector7d& q, const Eigen::Vector3d& gravityVector, const Load& load) const;

	static Eigen::Isometry3d fromColumnMajor(const std::array<double, 16>& pose);
	static std::array<double, 16> toColumnMajor(const Eigen::Isometry3d& pose);
	static Vector7d toVector(const std::array<double, 7>& values) { return Eigen::Map<const Vector7d>(values.data()); }
	static std::array<double, 7> toArray(const Vector7d& values)
	{
		std::array<double, 7> result{};
		Eigen::Map<Vector7d>(result.data()) = values;
		return result;
	}

private:
	PandaModel();

	struct Link
	{
		/// The joint frame in the previous joint frame (the base for the first) at q = 0.
		Eigen::Isometry3d parent_T_joint;
		double mass;
		/// Centre of mass in the joint frame.
		Eigen::Vector3d centre;
		/// Inertia about the centre of mass, joint-frame axes.
		Eigen::Matrix3d inertia;
	};

	std::array<Link, 7> m_links;
	Eigen::Isometry3d m_link7_T_flange;
};

}  // namespace detail
}  // namespace franka
