/*
 * Checks arguments and forwards every operation to a KDL implementation built once in the
 * constructor. The constructor requires the tree's implementation to be a RobotTreeKDL. Chain
 * operations hand over the chain's bounds names rather than the chain object, and group and
 * segment operations hand over names, so the backend resolves them itself. A null segment, group
 * or chain pointer returns an error result naming what is missing and never reaches the backend.
 */
#include "Source/Model/RobotSolver.h"

#include <stdexcept>

#include "Source/Common/SimpleErrorMessage.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSegment.h"
#include "Source/Model/RobotSolverKDL.h"
#include "Source/Model/RobotTree.h"
#include "Source/Model/RobotTreeKDL.h"

namespace Kestrova {
namespace Robotics {
namespace {

const RobotTreeKDL* kdlBackendOf(const RobotTree* tree)
{
	// A null tree and a tree whose backend is not KDL both end in the same exception.
	const RobotTreeKDL* backend = tree ? dynamic_cast<const RobotTreeKDL*>(tree->impl()) : nullptr;
	if (!backend)
		throw std::runtime_error("RobotSolver: Unsupported solver");
	return backend;
}

SimpleErrorMessage missingArgument(const std::string& what)
{
	// The message records this file and line, so every missing-argument error points here rather
	// than at the caller.
	return SimpleErrorMessage("RobotSolver: No " + what + " given", __FILE__, __LINE__);
}

}  // namespace

RobotSolver::RobotSolver(const RobotTree* tree)
	: m_impl(std::make_unique<RobotSolverKDL>(kdlBackendOf(tree)))
{}

RobotSolver::~RobotSolver() = default;

PoseResult RobotSolver::segmentFk(const std::shared_ptr<const RobotSegment>& segment, const Eigen::VectorXd& q) const
{
	if (!segment)
		return missingArgument("segment");
	return m_impl->segmentFk(segment->name(), q);
}

PosesResult RobotSolver::treeFk(const Eigen::VectorXd& q) const
{
	return m_impl->treeFk(q);
}

JointsResult RobotSolver::groupIk(const std::shared_ptr<const RobotGroup>& group,
	const std::map<std::string, Eigen::Isometry3d>& targets, const std::optional<Eigen::VectorXd>& seed) const
{
	if (!group)
		return missingArgument("group");
	return m_impl->groupIk(group->name(), targets, seed);
}

void RobotSolver::setPositionIkAttemptBudget(int attempts)
{
	// Set on the implementation, so it governs the chainIkPos calls that follow on this solver.
	m_impl->setPositionIkAttemptBudget(attempts);
}

PoseResult RobotSolver::chainFkPos(
	const std::shared_ptr<const RobotChain>& chain, const Eigen::VectorXd& q, int segmentNumber) const
{
	if (!chain)
		return missingArgument("chain");
	// segmentNumber passes through unchanged; the backend decides what 0 and negative indices
	// mean.
	return m_impl->chainFkPos(chain->boundsNames(), q, segmentNumber);
}

JointsResult RobotSolver::chainIkPos(const std::shared_ptr<const RobotChain>& chain, const Eigen::Isometry3d& target,
	const std::optional<Eigen::VectorXd>& seed) const
{
	if (!chain)
		return missingArgument("chain");
	return m_impl->chainIkPos(chain->boundsNames(), target, seed, std::nullopt);
}

JointsResult RobotSolver::chainIkVel(
	const std::shared_ptr<const RobotChain>& chain, const Twist6d& twist, const Eigen::VectorXd& q) const
{
	if (!chain)
		return missingArgument("chain");
	return m_impl->chainIkVel(chain->boundsNames(), twist, q);
}

// Unlike the other operations this one is not const, so it cannot be called through a const
// solver.
JacobianResult RobotSolver::chainJac(const std::shared_ptr<const RobotChain>& chain, const Eigen::VectorXd& q)
{
	if (!chain)
		return missingArgument("chain");
	return m_impl->chainJac(chain->boundsNames(), q);
}

JointsResult RobotSolver::chainGravity(const std::shared_ptr<const RobotChain>& chain, const Eigen::VectorXd& q) const
{
	if (!chain)
		return missingArgument("chain");
	return m_impl->chainGravity(chain->boundsNames(), q);
}

JointsResult RobotSolver::chainCoriolis(
	const std::shared_ptr<const RobotChain>& chain, const Eigen::VectorXd& q, const Eigen::VectorXd& qdot) const
{
	if (!chain)
		return missingArgument("chain");
	return m_impl->chainCoriolis(chain->boundsNames(), q, qdot);
}

}  // namespace Robotics
}  // namespace Kestrova
