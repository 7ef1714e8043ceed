#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Host/Core/NotCopyable.h"
#include "Source/Model/RobotSolverImpl.h"

namespace Kestrova {
namespace Robotics {

class RobotChain;
class RobotGroup;
class RobotSegment;
class RobotTree;

/// Forward and inverse kinematics, Jacobian, gravity and Coriolis terms of one
/// robot tree, on the KDL backend.
///
/// Joint vectors: a tree vector holds one value per active joint of the tree in
/// tree pre-order; a chain vector one value per active joint of a chain, base
/// first. Revolute values are radians. Units of lengths (prismatic values and
/// translations):
/// - segmentFk, treeFk, groupIk: millimetres;
/// - chainFkPos, chainIkVel, chainJac, chainGravity, chainCoriolis: metres;
/// - chainIkPos: target in millimetres, seed and result in metres.
/// Callers scale chain-level values by 1000 themselves.
///
/// Every operation returns an error result for a numeric failure or a request the
/// tree cannot serve (unknown group, invalid chain, wrong vector size); none
/// throws for it. Operations may be called from several
/// threads at once: the backend guards its caches and each cached solver.
class RobotSolver : public Utils::NotCopyable
{
public:
	/// The tree must outlive the solver. Throws std::runtime_error
	/// "RobotSolver: Unsupported solver" when the tree has no KDL backend.
	explicit RobotSolver(const RobotTree* tree);
	~RobotSolver();

	/// Pose of the segment's frame in the tree's root frame.
	PoseResult segmentFk(const std::shared_ptr<const RobotSegment>& segment, const Eigen::VectorXd& q) const;
	/// Pose of every segment of the tree, by name; the first failing segment decides the error.
	PosesResult treeFk(const Eigen::VectorXd& q) const;
	/// Targets: endpoint segment name -> wanted pose in the tree's root frame. The
	/// result is a tree vector whose group joints hold the solution and whose other
	/// joints hold the seed (without a seed: the joints' lower limits).
	JointsResult groupIk(const std::shared_ptr<const RobotGroup>& group, const std::map<std::string, Eigen::Isometry3d>& targets,
		const std::optional<Eigen::VectorXd>& seed) const;
	/// Pose of the end of the chain's segment of that index relative to the chain's
	/// base frame: index 0 (the base) gives the identity, a negative index the tip.
	PoseResult chainFkPos(const std::shared_ptr<const RobotChain>& chain, const Eigen::VectorXd& q, int segmentNumber) const;
	/// Target: tip pose in the chain's base frame. A chain of six or more active
	/// joints must reach it exactly; a shorter one may miss the orientation by up to
	/// 0.01 rad about each axis.
	JointsResult chainIkPos(const std::shared_ptr<const RobotChain>& chain, const Eigen::Isometry3d& target,
		const std::optional<Eigen::VectorXd>& seed) const;
	JointsResult chainIkVel(const std::shared_ptr<const RobotChain>& chain, const Twist6d& twist, const Eigen::VectorXd& q) const;
	JacobianResult chainJac(const std::shared_ptr<const RobotChain>& chain, const Eigen::VectorXd& q);
	JointsResult chainGravity(const std::shared_ptr<const RobotChain>& chain, const Eigen::VectorXd& q) const;
	JointsResult chainCoriolis(
		const std::shared_ptr<const RobotChain>& chain, const Eigen::VectorXd& q, const Eigen::VectorXd& qdot) const;
	/// Instead of its time budget (10 ms), chainIkPos ends each solve with a
	/// solution or after this many attempts: the same effort on any machine, as
	/// tests need. Zero restores the time budget.
	void setPositionIkAttemptBudget(int attempts);

private:
	std::unique_ptr<RobotSolverImpl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
