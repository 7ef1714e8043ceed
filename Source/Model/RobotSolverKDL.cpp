/*
 * Forwards each RobotSolverImpl operation to Impl, which holds the KDL and TRAC-IK solvers and
 * their caches, so the header needs none of their types. The tree pointer goes both to the base,
 * which keeps it for treeBackend, and to Impl. setPositionIkAttemptBudget is the only method that
 * touches Impl state directly: it stores into positionIkAttempts, which chainIkPos loads at each
 * solve.
 */
#include "Source/Model/RobotSolverKDL.h"

#include "Source/Model/RobotSolverKDLImpl.h"
#include "Source/Model/RobotTreeKDL.h"

namespace Kestrova {
namespace Robotics {

// The base is initialised before m_impl, so treeBackend is already set while Impl is being built.
RobotSolverKDL::RobotSolverKDL(const RobotTreeKDL* tree)
	: RobotSolverImpl(tree)
	, m_impl(std::make_unique<Impl>(tree))
{}

// Defaulted here, where Impl is a complete type, so the unique_ptr can delete it.
RobotSolverKDL::~RobotSolverKDL() = default;

PoseResult RobotSolverKDL::segmentFk(const std::string& segment, const Eigen::VectorXd& q) const
{
	return m_impl->segmentFk(segment, q);
}

PosesResult RobotSolverKDL::treeFk(const Eigen::VectorXd& q) const
{
	return m_impl->treeFk(q);
}

JointsResult RobotSolverKDL::groupIk(const std::string& group, const std::map<std::string, Eigen::Isometry3d>& targets,
	const std::optional<Eigen::VectorXd>& seed) const
{
	return m_impl->groupIk(group, targets, seed);
}

PoseResult RobotSolverKDL::chainFkPos(const ChainBounds& chain, const Eigen::VectorXd& q, int segmentNumber) const
{
	return m_impl->chainFkPos(chain, q, segmentNumber);
}

void RobotSolverKDL::setPositionIkAttemptBudget(int attempts)
{
	// Stored without a lock. chainIkPos reads it when it next solves, so a change applies from
	// that solve on.
	m_impl->positionIkAttempts.store(attempts);
}

JointsResult RobotSolverKDL::chainIkPos(const ChainBounds& chain, const Eigen::Isometry3d& target,
	const std::optional<Eigen::VectorXd>& seed, const std::optional<Twist6d>& tolerances) const
{
	return m_impl->chainIkPos(chain, target, seed, tolerances);
}

JointsResult RobotSolverKDL::chainIkVel(const ChainBounds& chain, const Twist6d& twist, const Eigen::VectorXd& q) const
{
	return m_impl->chainIkVel(chain, twist, q);
}

JacobianResult RobotSolverKDL::chainJac(const ChainBounds& chain, const Eigen::VectorXd& q)
{
	return m_impl->chainJac(chain, q);
}

JointsResult RobotSolverKDL::chainCoriolis(const ChainBounds& chain, const Eigen::VectorXd& q, const Eigen::VectorXd& qdot) const
{
	return m_impl->chainCoriolis(chain, q, qdot);
}

JointsResult RobotSolverKDL::chainGravity(const ChainBounds& chain, const Eigen::VectorXd& q) const
{
	return m_impl->chainGravity(chain, q);
}

}  // namespace Robotics
}  // namespace Kestrova
