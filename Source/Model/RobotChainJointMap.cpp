/*
 * Converts between tree vectors and chain vectors. A tree vector is indexed by the robot tree's
 * active joints, with prismatic values in millimetres. A chain vector has one value per movable
 * KDL chain joint, in metres and radians. The constructor records each movable chain joint's tree
 * index and whether it is prismatic. The conversions then copy values through those indices and
 * scale prismatic values by 1000.
 */
#include "Source/Model/RobotChainJointMap.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include <kdl/chain.hpp>

#include "Source/Model/RobotJoint.h"

namespace Kestrova {
namespace Robotics {
namespace {

constexpr double millimetresPerMetre = 1000.0;

}  // namespace

RobotChainJointMap::RobotChainJointMap(const std::vector<std::shared_ptr<const RobotJoint>>& treeJoints, const KDL::Chain& chain)
	: m_treeSize(static_cast<Eigen::Index>(treeJoints.size()))
{
	// Found by name through an index: a search of the tree per chain joint would
	// take the square of the joint count, minutes for chains of many thousands.
	std::unordered_map<std::string, Eigen::Index> treeIndexOfJoint;
	treeIndexOfJoint.reserve(treeJoints.size());
	for (size_t i = 0; i < treeJoints.size(); ++i)
		treeIndexOfJoint.emplace(treeJoints[i]->name(), static_cast<Eigen::Index>(i));
	for (const auto& segment : chain.segments)
	{
		const KDL::Joint& joint = segment.getJoint();
		// Fixed KDL joints (type None) get no chain entry, so chain indices count only movable
		// joints.
		if (joint.getType() == KDL::Joint::None)
			continue;
		const auto found = treeIndexOfJoint.find(joint.getName());
		if (found == treeIndexOfJoint.end())
			throw std::runtime_error("The chain joint " + joint.getName() + " is not an active joint of the robot tree");
		m_treeIndices.push_back(found->second);
		m_prismatic.push_back(treeJoints[static_cast<size_t>(found->second)]->type() == RobotJoint::Type::Prismatic);
	}
}

Eigen::VectorXd RobotChainJointMap::toChain(const Eigen::VectorXd& treeVector) const
{
	Eigen::VectorXd chainVector(chainSize());
	for (size_t i = 0; i < m_treeIndices.size(); ++i)
		chainVector(static_cast<Eigen::Index>(i)) = chainValue(treeVector, i);
	return chainVector;
}

double RobotChainJointMap::chainValue(const Eigen::VectorXd& treeVector, size_t chainIndex) const
{
	const double value = treeVector(m_treeIndices[chainIndex]);
	// For example, 250 mm in the tree becomes 0.25 m in the chain.
	return m_prismatic[chainIndex] ? value / millimetresPerMetre : value;
}

// treeVector is taken by value: only the chain joints' entries are overwritten, and all other
// entries keep the values passed in.
Eigen::VectorXd RobotChainJointMap::intoTree(const Eigen::VectorXd& chainVector, Eigen::VectorXd treeVector) const
{
	for (size_t i = 0; i < m_treeIndices.size(); ++i)
	{
		const double value = chainVector(static_cast<Eigen::Index>(i));
		treeVector(m_treeIndices[i]) = m_prismatic[i] ? value * millimetresPerMetre : value;
	}
	return treeVector;
}

Eigen::VectorXd RobotChainJointMap::toTree(const Eigen::VectorXd& chainVector) const
{
	// Tree joints outside the chain come out as zero.
	return intoTree(chainVector, Eigen::VectorXd::Zero(m_treeSize));
}

Jacobian6Xd RobotChainJointMap::toTreeColumns(const Jacobian6Xd& chainColumns) const
{
	// Each chain column is copied unchanged into its tree joint's column; columns of tree joints
	// outside the chain stay zero.
	Jacobian6Xd treeColumns = Jacobian6Xd::Zero(6, m_treeSize);
	for (size_t i = 0; i < m_treeIndices.size(); ++i)
		treeColumns.col(m_treeIndices[i]) = chainColumns.col(static_cast<Eigen::Index>(i));
	return treeColumns;
}

}  // namespace Robotics
}  // namespace Kestrova
