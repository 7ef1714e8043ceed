#pragma once

#include <memory>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Model/RobotSolverImpl.h"
#include "Support/TRAC_IK/PreparedChain.h"

namespace KDL {
class Chain;
}

namespace Kestrova {
namespace Robotics {

class RobotJoint;

/// Forward kinematics, the Jacobian and a local inverse kinematics of one serial
/// chain, prepared once from the chain so that a call looks nothing up by name,
/// takes no lock and allocates nothing. It builds on the IK layer's prepared chain
/// (TRAC_IK::prepareChain), adding the tree's joint order, units and limits.
///
/// Lengths are those of the KDL chain (metres). Joint values come either as a
/// chain vector (one value per movable chain joint, base first, in the solver's
/// units: radians and metres) or as a tree vector (the robot tree's active joints,
/// prismatic values in millimetres), picked out through the tree joint list given
/// at construction. Jacobian columns are per chain joint in the solver's units,
/// rows linear x, y, z then angular x, y, z, the reference point at the tip and the
/// axes those of the chain's base, as KDL's chain Jacobian solver gives them.
///
/// Immutable after construction: any number of threads may call it at once. The
/// scratch of the iterative solve is the caller's (Workspace), one per thread.
class ChainKinematics
{
public:
	enum class Input
	{
		/// One value per movable chain joint, radians and metres.
		Chain,
		/// One value per active tree joint, radians and millimetres.
		Tree
	};

	/// The iterative solve's scratch; sized on its first use with a chain and
	/// reused without allocating afterwards.
	struct Workspace
	{
		Jacobian6Xd jacobian;
		Eigen::VectorXd start;
	};

	/// When solveNear counts a pose as reached, and how hard it tries.
	struct Tolerance
	{
		/// Metres.
		double linear = 1e-10;
		/// Radians.
		double angular = 1e-10;
		int maxIterations = 20;
		/// Radians (metres for prismatic joints): the largest change of one joint per iteration.
		double maxJointStep = 0.2;
	};

	/// treeJoints: the tree's active joints in tree-vector order; every movable
	/// joint of the chain must be one of them. Throws std::runtime_error when one
	/// is not, or when a segment does not move as a rotation about or a translation
	/// along a fixed axis.
	ChainKinematics(const KDL::Chain& chain, const std::vector<std::shared_ptr<const RobotJoint>>& treeJoints);

	/// Movable joints of the chain.
	Eigen::Index jointCount() const { return static_cast<Eigen::Index>(m_joints.size()); }
	/// Active joints of the tree.
	Eigen::Index treeSize() const { return m_treeSize; }
	/// Segments of the chain; segmentPoses writes one pose per segment.
	size_t segmentCount() const { return m_segments.size(); }
	/// Tree-vector index of chain joint i.
	Eigen::Index treeIndex(Eigen::Index i) const { return m_joints[static_cast<size_t>(i)].treeIndex; }

	/// Each returns false, writing nothing, when q does not have the size its input kind needs.
	/// Pose of the chain's tip in its base frame.
	bool tipPose(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Eigen::Isometry3d& base_T_tip) const;
	/// poses[i] = pose of the end of segment i in the chain's base frame; poses must
	/// hold segmentCount() entries.
	bool segmentPoses(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Eigen::Isometry3d* poses) const;
	/// Pose of the end of the chain's first `count` segments in its base frame (0:
	/// the base itself, the identity); also false when count exceeds segmentCount().
	bool segmentPose(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, size_t count, Eigen::Isometry3d& pose) const;
	/// jacobian is resized to 6 x jointCount() when it has another size.
	bool jacobian(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Jacobian6Xd& jacobian) const;
	/// Both in one pass, the cost of the Jacobian alone.
	bool poseAndJacobian(
		const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Eigen::Isometry3d& base_T_tip, Jacobian6Xd& jacobian) const;

	/// Damped Newton steps from the tree vector q to the tip pose base_T_target,
	/// within the joint limits. On success q holds the solution; the step of each
	/// iteration is the smallest joint change that removes the pose error, so a
	/// target near the pose of q gives a solution near q. On failure (not reached
	/// within the iterations, or q has the wrong size) q is restored unchanged.
	bool solveNear(
		const Eigen::Isometry3d& base_T_target, Eigen::VectorXd& q, Workspace& workspace, const Tolerance& tolerance) const;

private:
	using Frame = TRAC_IK::ChainFrame;

	/// One movable chain joint: its motion and where its value comes from in a tree vector.
	struct Joint
	{
		/// Per unit of chain value.
		TRAC_IK::PreparedJoint motion;
		Eigen::Index treeIndex = 0;
		/// Chain value per tree value: 1e-3 for prismatic joints (mm to m), else 1.
		double treeToChain = 1.0;
		double lower = 0.0;
		double upper = 0.0;
	};

	double chainValue(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, size_t joint) const;
	bool fits(const Eigen::Ref<const Eigen::VectorXd>& q, Input input) const;
	static void toIsometry(const Frame& frame, Eigen::Isometry3d& pose);
	/// frame = frame · (the segment at q): from the segment's start to its end.
	void passSegment(
		const Eigen::Ref<const Eigen::VectorXd>& q, Input input, const TRAC_IK::PreparedSegment& segment, Frame& frame) const;
	/// The tip frame; with a Jacobian, its columns as well.
	void walk(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Frame& tip, Jacobian6Xd* jacobian) const;

	std::vector<Joint> m_joints;
	/// The constant frame from the last joint's moved frame (or the base) to the tip.
	Frame m_afterLastJoint;
	std::vector<TRAC_IK::PreparedSegment> m_segments;
	Eigen::Index m_treeSize = 0;
};

}  // namespace Robotics
}  // namespace Kestrova
