#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Source/Model/RobotSolverImpl.h"

namespace KDL {
class Chain;
}

namespace Kestrova {
namespace Robotics {

class RobotJoint;

/// Where each joint of a chain sits in the tree's joint vector, found by joint
/// name, and the unit change between the two vectors: tree vectors hold prismatic
/// values in millimetres, the solver's chain vectors in metres. Trees whose active
/// joints are not all in the chain (a Panda with its hand: nine tree joints, seven
/// in the arm's chain) need it wherever a tree vector meets a chain operation.
/// Immutable after construction; any number of threads may use it.
class RobotChainJointMap
{
public:
	RobotChainJointMap() = default;
	/// treeJoints: the tree's active joints in tree-vector order. Throws
	/// std::runtime_error when a movable joint of the chain is not one of them.
	RobotChainJointMap(const std::vector<std::shared_ptr<const RobotJoint>>& treeJoints, const KDL::Chain& chain);

	Eigen::Index treeSize() const { return m_treeSize; }
	Eigen::Index chainSize() const { return static_cast<Eigen::Index>(m_treeIndices.size()); }

	/// The chain's entries of a tree vector (size treeSize()), prismatic ones in metres.
	Eigen::VectorXd toChain(const Eigen::VectorXd& treeVector) const;
	/// Entry chainIndex of toChain(treeVector), without building the vector.
	double chainValue(const Eigen::VectorXd& treeVector, size_t chainIndex) const;
	/// Where chain joint chainIndex sits in a tree vector.
	Eigen::Index treeIndex(size_t chainIndex) const { return m_treeIndices[chainIndex]; }
	/// The tree vector with the chain's entries replaced by a chain vector (size
	/// chainSize()), prismatic ones turned into millimetres.
	Eigen::VectorXd intoTree(const Eigen::VectorXd& chainVector, Eigen::VectorXd treeVector) const;
	/// A tree vector holding the chain vector's entries and zeros elsewhere.
	Eigen::VectorXd toTree(const Eigen::VectorXd& chainVector) const;
	/// One column per tree joint: the chain's columns in their tree places, zeros elsewhere.
	Jacobian6Xd toTreeColumns(const Jacobian6Xd& chainColumns) const;

private:
	Eigen::Index m_treeSize = 0;
	std::vector<Eigen::Index> m_treeIndices;
	std::vector<bool> m_prismatic;
};

}  // namespace Robotics
}  // namespace Kestrova
