#pragma once

#include <array>
#include <optional>
#include <string>

#include <Eigen/Geometry>

namespace ur_rtde {
namespace simulation {

using JointVector = Eigen::Matrix<double, 6, 1>;

/// Forward and inverse kinematics of a UR arm from its published DH parameters
/// (standard convention, metres and radians), for the controller simulator. The
/// TCP is the tool flange (zero TCP offset); poses are in the controller's base
/// frame. Immutable after construction; every member may run on any thread.
class UrKinematics
{
public:
	struct DhParameters
	{
		std::array<double, 6> a{};
		std::array<double, 6> d{};
		std::array<double, 6> alpha{};
	};

	static DhParameters ur5e();
	static DhParameters ur10e();
	/// "UR5e" or "UR10e" (the controller's own model names); empty for others.
	static std::optional<DhParameters> byName(const std::string& model);

	explicit UrKinematics(const DhParameters& parameters);

	Eigen::Isometry3d forward(const JointVector& q) const;
	/// Damped least squares from the seed; empty when the pose is not reached
	/// within tolerance (1e-6 m, 1e-6 rad) in the given number of iterations.
	std::optional<JointVector> inverse(const Eigen::Isometry3d& target, const JointVector& seed, int maxIterations = 100) const;

private:
	DhParameters m_dh;
};

/// A UR pose (x, y, z in metres, rotation vector in radians) as a transform, and back.
Eigen::Isometry3d poseToTransform(const std::array<double, 6>& pose);
/// The rotation vector of the angle-axis form, angle in [0, π].
std::array<double, 6> transformToPose(const Eigen::Isometry3d& transform);

}  // namespace simulation
}  // namespace ur_rtde
