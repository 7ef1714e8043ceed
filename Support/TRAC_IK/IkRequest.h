#pragma once

#include <Eigen/Geometry>

#include "Support/TRAC_IK/SolutionRanking.h"

namespace TRAC_IK {

/// One validated solve request, shared read-only by the engines of a race.
struct IkRequest
{
	/// The caller's seed, clamped into the joint limits.
	Eigen::VectorXd seed;
	Eigen::Isometry3d base_T_target = Eigen::Isometry3d::Identity();
	/// Absolute tolerances: linear x, y, z, then angular x, y, z, in the target frame.
	Eigen::Matrix<double, 6, 1> tolerances = Eigen::Matrix<double, 6, 1>::Zero();
	double eps = 1e-5;
	SolutionRanking ranking{Speed, Eigen::VectorXd()};
};

}  // namespace TRAC_IK
