#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <kdl/chain.hpp>
#include <kdl/chaindynparam.hpp>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainiksolvervel_wdls.hpp>
#include <kdl/chainjnttojacsolver.hpp>
#include <kdl/jntarray.hpp>
#include <kdl/tree.hpp>
#include <kdl/treefksolverpos_recursive.hpp>
#include <kdl/treeiksolverpos_nr_jl.hpp>
#include <kdl/treeiksolvervel_wdls.hpp>

#include "Source/Model/ChainKinematics.h"
#include "Source/Model/RobotSolverKDL.h"
#include "Support/TRAC_IK/TRAC_IK.h"

namespace Kestrova {
namespace Robotics {

class RobotGroup;
class RobotTreeKDL;

/// The solver caches and the numeric work of RobotSolverKDL. Chain operations are
/// in RobotSolverKDLImpl.cpp, group inverse kinematics in RobotSolverKDLGroupIk.cpp.
///
/// Threads: any thread calls. m_treeFkMutex guards the tree FK solver, taken once
/// per segment; m_chainCacheMutex and m_groupCacheMutex guard the two cache maps
/// for a lookup or an insert only, never while a set is built or a solver runs.
/// Every solver of a set is made on its first call and guarded by the mutex
/// beside it, held for that call. Sets are never removed, so the plain pointers
/// handed out stay valid.
class RobotSolverKDL::Impl
{
public:
	/// The KDL solvers of one chain, all built on the set's own copy of the chain.
	/// A set holds only the chain and its limits until a request needs a solver:
	/// the velocity IK's work matrices grow with the square of the chain's joints
	/// (gigabytes for a chain of thousands), and forward kinematics alone needs none of them.
	struct ChainSolverSet
	{
		KDL::Chain chain;
		/// The chain prepared for fast, lock-free forward kinematics; null when a
		/// segment does not move about a fixed axis (KDL's solver then serves).
		std::unique_ptr<const ChainKinematics> prepared;
		/// Joint limits in KDL units (metres for prismatic joints), chain order.
		KDL::JntArray lower;
		KDL::JntArray upper;
		unsigned int activeJoints = 0;

		std::mutex positionIkMutex;
		std::unique_ptr<TRAC_IK::TRAC_IK> positionIk;
		std::mutex velocityIkMutex;
		std::unique_ptr<KDL::ChainIkSolverVel_wdls> velocityIk;
		std::mutex fkMutex;
		std::unique_ptr<KDL::ChainFkSolverPos_recursive> fk;
		std::mutex jacobianMutex;
		std::unique_ptr<KDL::ChainJntToJacSolver> jacobian;
		std::mutex dynamicsMutex;
		/// Gravity and Coriolis terms from the links' inertias (kg, m, N·m), with
		/// gravity along -z of the chain's base: the robot stands upright.
		std::unique_ptr<KDL::ChainDynParam> dynamics;

		/// Each makes its solver on the first call; the caller holds the mutex beside it.
		TRAC_IK::TRAC_IK& positionIkSolver();
		KDL::ChainIkSolverVel_wdls& velocityIkSolver();
		KDL::ChainFkSolverPos_recursive& fkSolver();
		KDL::ChainJntToJacSolver& jacobianSolver();
		KDL::ChainDynParam& dynamicsSolver();
	};

	/// KDL tree inverse kinematics on the sub-tree of one group. The position IK
	/// solver calls the FK and velocity IK solvers of its own set, so its mutex
	/// guards all three.
	struct GroupSolverSet
	{
		KDL::Tree subTree;
		/// The sub-tree's root: the parent of the group's top segment.
		std::string baseName;
		/// Per sub-tree joint number: its index in the tree vector and whether it is prismatic.
		std::vector<int> treeIndices;
		std::vector<bool> prismatic;
		std::unique_ptr<KDL::TreeFkSolverPos_recursive> fk;
		std::unique_ptr<KDL::TreeIkSolverVel_wdls> velocityIk;
		std::mutex positionIkMutex;
		std::unique_ptr<KDL::TreeIkSolverPos_NR_JL> positionIk;
	};

	explicit Impl(const RobotTreeKDL* tree);
	~Impl();

	/// Null when the tree has no such chain (logged).
	ChainSolverSet* getChainSolvers(const ChainBounds& bounds);
	/// The group's set, or an error for a group the tree lacks or that has no
	/// segments or no active joints.
	Utils::Expected<GroupSolverSet*, ErrorFrontEnd> getGroupSolvers(const std::string& group);

	PoseResult segmentFk(const std::string& segment, const Eigen::VectorXd& q);
	PosesResult treeFk(const Eigen::VectorXd& q);
	JointsResult groupIk(const std::string& group, const std::map<std::string, Eigen::Isometry3d>& targets,
		const std::optional<Eigen::VectorXd>& seed);
	PoseResult chainFkPos(const ChainBounds& chain, const Eigen::VectorXd& q, int segmentNumber);
	JointsResult chainIkPos(const ChainBounds& chain, const Eigen::Isometry3d& target, const std::optional<Eigen::VectorXd>& seed,
		const std::optional<Twist6d>& tolerances);
	JointsResult chainIkVel(const ChainBounds& chain, const Twist6d& twist, const Eigen::VectorXd& q);
	JacobianResult chainJac(const ChainBounds& chain, const Eigen::VectorXd& q);
	JointsResult chainCoriolis(const ChainBounds& chain, const Eigen::VectorXd& q, const Eigen::VectorXd& qdot);
	JointsResult chainGravity(const ChainBounds& chain, const Eigen::VectorXd& q);

	/// Logs "<text><code's message>" at error level under the category, then wraps a
	/// new ErrorKDL (whose handle logs the code's message once more).
	static ErrorFrontEnd kdlFailure(int code, const std::string& text, const std::string& category);

private:
	/// A chain's solvers with the joint values in KDL form.
	struct ChainCall
	{
		ChainSolverSet* set;
		KDL::JntArray joints;
	};
	/// The chain's solvers and q in KDL form; an error for an unknown chain or a q
	/// without one value per chain joint (logged as "<text>…" under category).
	Utils::Expected<ChainCall, ErrorFrontEnd> prepareChainCall(
		const ChainBounds& chain, const Eigen::VectorXd& q, const std::string& text, const std::string& category);

	/// A tree vector in KDL units: prismatic entries (mm) divided by 1000.
	KDL::JntArray treeJointArray(const Eigen::VectorXd& q) const;
	/// Forward kinematics of a segment on a tree vector already in KDL units; mm out.
	PoseResult segmentFkKdl(const std::string& segment, const KDL::JntArray& q);
	std::unique_ptr<GroupSolverSet> buildGroupSolvers(const RobotGroup& group) const;
	void addToSubTree(KDL::Tree& subTree, const RobotGroup& group, const std::string& segment) const;

public:
	/// TRAC-IK's budget of attempts per solve; 0: its time budget.
	std::atomic<int> positionIkAttempts{0};

private:
	const RobotTreeKDL* m_tree;
	std::mutex m_treeFkMutex;
	std::unique_ptr<KDL::TreeFkSolverPos_recursive> m_treeFk;
	std::mutex m_groupCacheMutex;
	std::mutex m_chainCacheMutex;
	std::map<std::string, std::unique_ptr<GroupSolverSet>> m_groupCache;
	std::map<ChainBounds, std::unique_ptr<ChainSolverSet>> m_chainCache;

	// Fixed by the immutable tree, computed once.
	std::vector<int> m_prismaticTreeIndices;
	std::unordered_map<std::string, int> m_treeIndexOfSegment;
	std::vector<bool> m_treeJointIsPrismatic;
	Eigen::VectorXd m_treeLowerLimits;
};

}  // namespace Robotics
}  // namespace Kestrova
