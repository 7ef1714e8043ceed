#pragma once

#include <memory>

#include "Source/Model/RobotSolverImpl.h"

namespace Kestrova {
namespace Robotics {

class RobotTreeKDL;

/// The RobotSolver backend on orocos KDL and TRAC-IK over a RobotTreeKDL. Chain
/// solvers (TRAC-IK position IK, WDLS velocity IK, FK, Jacobian) are built on the
/// first use of a chain and group solvers (KDL tree IK on the group's sub-tree) on
/// the first use of a group, then cached until the backend is destroyed.
///
/// Threads: any thread may call any operation. Each cache has its own mutex, held
/// only to look up or insert; each cached solver has its own mutex, held for one
/// call into it; no operation holds two at once. The tree must outlive the backend.
class RobotSolverKDL : public RobotSolverImpl
{
public:
	explicit RobotSolverKDL(const RobotTreeKDL* tree);
	~RobotSolverKDL() override;

	PoseResult segmentFk(const std::string& segment, const Eigen::VectorXd& q) const override;
	PosesResult treeFk(const Eigen::VectorXd& q) const override;
	JointsResult groupIk(const std::string& group, const std::map<std::string, Eigen::Isometry3d>& targets,
		const std::optional<Eigen::VectorXd>& seed) const override;
	PoseResult chainFkPos(const ChainBounds& chain, const Eigen::VectorXd& q, int segmentNumber) const override;
	/// Tolerances (linear in metres, angular in radians) default to an exact pose for
	/// chains of six or more active joints and to 0.01 rad about each axis for shorter ones.
	JointsResult chainIkPos(const ChainBounds& chain, const Eigen::Isometry3d& target, const std::optional<Eigen::VectorXd>& seed,
		const std::optional<Twist6d>& tolerances) const override;
	JointsResult chainIkVel(const ChainBounds& chain, const Twist6d& twist, const Eigen::VectorXd& q) const override;
	JacobianResult chainJac(const ChainBounds& chain, const Eigen::VectorXd& q) override;
	/// From the links' inertias (N·m for revolute joints), with gravity along -z
	/// of the chain's base: the robot stands upright.
	JointsResult chainCoriolis(const ChainBounds& chain, const Eigen::VectorXd& q, const Eigen::VectorXd& qdot) const override;
	JointsResult chainGravity(const ChainBounds& chain, const Eigen::VectorXd& q) const override;
	void setPositionIkAttemptBudget(int attempts) override;

	class Impl;

private:
	std::unique_ptr<Impl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
