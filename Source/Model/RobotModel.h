#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Core/Path.h"
#include "Source/Common/JointState.h"
#include "Source/Common/RobotArmCartesianState.h"
#include "Source/Model/RobotChainJointMap.h"
#include "Source/Model/RobotDescription.h"
#include "Source/Model/RobotGUIProperties.h"
#include "Source/Model/RobotItemMap.h"
#include "Source/Model/RobotSolverImpl.h"
#include "Source/Model/SavedGroupState.h"

namespace KDL {
class Chain;
}

namespace Kestrova {
namespace Robotics {

class ChainKinematics;
class RobotChain;
class RobotGroup;
class RobotSolver;
class RobotSolverAsync;
class RobotTree;

/// The kinematic model of one robot type, built from its URDF and SRDF: the tree,
/// the main chain from the base to the effector, the main and the active planning
/// group, the notable frames, the GUI properties and the visual description.
///
/// Joint vectors: every q that the model takes or gives is a tree vector, one value
/// per active joint of the tree in tree pre-order (radians; millimetres for
/// prismatic joints). The chain operations pick the main chain's joints out of it
/// by name, so robots with joints beside the main chain (a Panda with its hand)
/// work as well as the others.
///
/// Complete when constructed and never changed afterwards: shared as a pointer to
/// const and queried from any thread (GUI, motion, stream and solver threads)
/// without a lock; the model's own solver guards its caches itself.
class RobotModel
{
public:
	/// The frames a model names; an empty base means the URDF root, an empty
	/// effector the tree's first leaf, an empty flange no flange at all.
	struct NotableFrames
	{
		std::string base;
		std::string flange;
		std::string effector;
	};

	/// The neutral state that validJointState builds; any other value gives Zero.
	enum ValidStateType : int
	{
		Lower = 0,
		Middle = 1,
		Upper = 2,
		Zero = 3
	};

	/// Throws std::runtime_error when a description does not parse or does not
	/// hold a chain from the base to the effector.
	RobotModel(const Filesystem::Path& directory, const std::string& urdf, const std::string& srdf, const std::string& groupName,
		const NotableFrames& frames);
	RobotModel(RobotModel&& other) noexcept;
	RobotModel& operator=(RobotModel&& other) noexcept;
	RobotModel(const RobotModel&) = delete;
	RobotModel& operator=(const RobotModel&) = delete;
	virtual ~RobotModel();

	static RobotModel loadFromBuffers(const Filesystem::Path& directory, const std::string& urdf, const std::string& srdf,
		const std::string& groupName, const NotableFrames& frames);
	/// Relative URDF and SRDF paths are taken below the directory; "rob://",
	/// "robres://" and absolute paths as they are. Throws std::runtime_error naming
	/// the file when one cannot be read, and whatever the constructor throws.
	static RobotModel loadFromFiles(const Filesystem::Path& directory, const Filesystem::Path& urdfPath,
		const Filesystem::Path& srdfPath, const std::string& groupName, const NotableFrames& frames);

	/// Active joints of the tree: the size of every joint vector of the model.
	virtual unsigned int numberOfJoints() const;

	std::string baseName() const;
	std::optional<std::string> flangeName() const;
	std::string endEffectorName() const;
	std::shared_ptr<RobotTree> tree() const;
	std::shared_ptr<const RobotChain> chain() const;
	/// Pose of the main chain's base frame in the base frame (mm).
	Eigen::Isometry3d base_T_chainBase() const;
	/// Nominal pose of the effector frame in the flange frame (mm).
	Eigen::Isometry3d flange_T_effector() const;
	std::shared_ptr<const RobotGUIProperties> guiProperties() const;
	std::shared_ptr<const RobotDescription> description() const;
	/// The group that spans the whole tree.
	std::shared_ptr<const RobotGroup> mainGroup() const;
	/// The active planning group.
	std::shared_ptr<const RobotGroup> group() const;
	std::optional<std::shared_ptr<const RobotGroup>> group(const std::string& name) const;
	/// All groups of the tree in SRDF order.
	const RobotItemMap<std::shared_ptr<const RobotGroup>>& groups() const;
	/// The SRDF group states by name; of two states of one name the first in the SRDF.
	std::map<std::string, SavedGroupState> groupStates() const;
	std::vector<std::string> jointNames(bool activeOnly) const;
	std::vector<std::string> planningGroupNames() const;

	/// Link poses of the main chain (base first, the identity), flange and
	/// effector, in the base frame (mm). Empty, with an error logged, when q is no
	/// tree vector.
	std::optional<RobotArmCartesianState> forwardKinematics(const Eigen::VectorXd& q) const;
	/// goal: tip pose of the main chain in the chain's base frame (mm). The result
	/// is the seed with the main chain's joints replaced by the solution; an empty
	/// seed means the middles of the joint ranges.
	JointsResult inverseKinematics(const Eigen::Isometry3d& goal, Eigen::VectorXd seed) const;
	/// See RobotSolver::setPositionIkAttemptBudget; for the model's own solver.
	void setInverseKinematicsAttemptBudget(int attempts);
	/// Linear velocity in mm/s, angular in rad/s; joint velocities of the main
	/// chain's joints as a tree vector, zero for the other joints.
	JointsResult inverseKinematicsVel(
		const Eigen::Vector3d& linearVelocity, const Eigen::Vector3d& angularVelocity, const Eigen::VectorXd& q) const;
	/// velocity: a velocity per second as a pose (translation mm/s; rotation by the
	/// angle travelled in one second about its axis).
	JointsResult inverseKinematicsVel(const Eigen::Matrix4d& velocity, const Eigen::VectorXd& q) const;
	/// One column per tree joint (zero for joints beside the main chain); linear
	/// rows in metres per joint unit of the solver, as RobotSolver::chainJac gives them.
	JacobianResult computeJacobian(const Eigen::VectorXd& q) const;
	/// The same into caller storage (resized when it has another size): through the
	/// prepared chain it allocates nothing once the storage has its size, after the
	/// calling thread's first call. Empty on success, else the error.
	std::optional<ErrorFrontEnd> computeJacobianInto(const Eigen::VectorXd& q, Jacobian6Xd& jacobian) const;
	/// Joint torques as tree vectors, zero for joints beside the main chain.
	JointsResult computeGravity(const Eigen::VectorXd& q) const;
	JointsResult computeCoriolis(const Eigen::VectorXd& q, const Eigen::VectorXd& qdot) const;
	/// The same into caller storage (resized when it has another size), allocating
	/// nothing once the storage has its size. Both use one solver prepared with the
	/// model, under a mutex held for the computation only. Empty on success, else the error.
	std::optional<ErrorFrontEnd> computeGravityInto(const Eigen::VectorXd& q, Eigen::VectorXd& torques) const;
	std::optional<ErrorFrontEnd> computeCoriolisInto(
		const Eigen::VectorXd& q, const Eigen::VectorXd& qdot, Eigen::VectorXd& torques) const;

	/// Every active joint at x clamped to its limits (a NaN gives the lower limit).
	JointState validJointState(double x) const;
	JointState validJointState(ValidStateType type) const;

	/// A new solver on the model's tree; the model must outlive it.
	std::unique_ptr<RobotSolver> generateSolver() const;
	/// A new asynchronous solver on the model's tree, not started; the model must outlive it.
	std::unique_ptr<RobotSolverAsync> generateSolverAsync() const;

	/// The main chain prepared for forward kinematics, Jacobians and local inverse
	/// kinematics without allocation (metres, tree or chain vectors); null when a
	/// joint of the chain does not move about or along a fixed axis.
	const ChainKinematics* chainKinematics() const { return m_chainKinematics.get(); }

	/// Replaces the description with one built from the tree.
	void generateDescription();

private:
	void chooseFrames();
	void chooseGroups(const std::string& groupName);
	void computeFixedTransforms();
	void loadGuiProperties();
	/// An error result when q is no tree vector.
	std::optional<ErrorFrontEnd> checkTreeVector(const Eigen::VectorXd& q, const std::string& operation) const;

	Filesystem::Path m_directory;
	std::shared_ptr<RobotTree> m_tree;
	std::shared_ptr<const RobotChain> m_chain;
	std::shared_ptr<const RobotGroup> m_mainGroup;
	std::shared_ptr<const RobotGroup> m_group;
	std::string m_baseName;
	std::string m_flangeName;
	std::string m_endEffectorName;
	Eigen::Isometry3d m_base_T_chainBase = Eigen::Isometry3d::Identity();
	Eigen::Isometry3d m_flange_T_effector = Eigen::Isometry3d::Identity();
	std::unique_ptr<RobotSolver> m_solver;
	std::shared_ptr<RobotGUIProperties> m_guiProperties;
	std::shared_ptr<RobotDescription> m_description;
	/// The main chain as KDL sees it (metres), for forward kinematics in one pass.
	std::shared_ptr<const KDL::Chain> m_kdlChain;
	RobotChainJointMap m_chainJoints;
	std::shared_ptr<const ChainKinematics> m_chainKinematics;
	/// The main chain's gravity and Coriolis solver with its joint arrays, for the Into forms.
	struct PreparedDynamics;
	std::shared_ptr<PreparedDynamics> m_preparedDynamics;
	/// Names of the main chain's segments, base first.
	std::vector<std::string> m_chainSegmentNames;
	/// Positions of the flange and the effector in m_chainSegmentNames; -1 when absent.
	int m_flangeIndex = -1;
	int m_effectorIndex = -1;
};

}  // namespace Robotics
}  // namespace Kestrova
