/*
 * Loads a robot from URDF and SRDF text into a RobotTree, picks the base-to-effector chain and
 * answers kinematics and dynamics queries on it in tree-vector order. The constructor keeps a
 * fixed order: frame names are chosen before the chain is fetched, the chain joint map is built
 * before the dynamics and kinematics helpers, and the solver exists before computeFixedTransforms
 * uses it. Queries check that a vector has the tree's active joint count, reduce it to chain
 * values through m_chainJoints, call the solver, ChainKinematics or the prepared KDL dynamics, and
 * scatter results back into tree places. Poses handed out are in millimetres; the KDL side works
 * in metres.
 */
#include "Source/Model/RobotModel.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <kdl/chain.hpp>
#include <kdl/chaindynparam.hpp>

#include "Host/Config/PropertiesIO.h"
#include "Host/Core/Log.h"
#include "Source/Common/IO.h"
#include "Source/Common/SimpleErrorMessage.h"
#include "Source/Model/ChainKinematics.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSolver.h"
#include "Source/Model/RobotSolverAsync.h"
#include "Source/Model/RobotTree.h"
#include "Source/Model/RobotTreeKDL.h"

namespace Kestrova {
namespace Robotics {
namespace {

// Poses and tree vectors handed out use millimetres; KDL and the solver use metres.
constexpr double millimetresPerMetre = 1000.0;
/// m/s², along -z of the chain's base (the robot stands upright), as in the solver.
constexpr double standardGravity = 9.81;

// Only the translation is scaled: (0.1, 0, 0.5) m becomes (100, 0, 500) mm.
Eigen::Isometry3d toMillimetres(Eigen::Isometry3d pose)
{
	pose.translation() *= millimetresPerMetre;
	return pose;
}

// Copies the rotation entry by entry and scales the translation; forwardKinematics passes 1000 to
// turn KDL metres into millimetres.
Eigen::Isometry3d kdlFrameToIsometry(const KDL::Frame& frame, double translationScale)
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	for (int row = 0; row < 3; ++row)
	{
		for (int column = 0; column < 3; ++column)
			pose.linear()(row, column) = frame.M(static_cast<unsigned int>(row), static_cast<unsigned int>(column));
		pose.translation()(row) = frame.p(static_cast<unsigned int>(row)) * translationScale;
	}
	return pose;
}

// Undoes kdlFrameToIsometry when given the reciprocal scale; forwardKinematics passes 1/1000 to
// bring the millimetre base offset into KDL metres.
KDL::Frame isometryToKdlFrame(const Eigen::Isometry3d& pose, double translationScale)
{
	const auto& r = pose.linear();
	const auto& t = pose.translation();
	return KDL::Frame(KDL::Rotation(r(0, 0), r(0, 1), r(0, 2), r(1, 0), r(1, 1), r(1, 2), r(2, 0), r(2, 1), r(2, 2)),
		KDL::Vector(t.x() * translationScale, t.y() * translationScale, t.z() * translationScale));
}

// A group over every segment of the tree, used by chooseGroups when no SRDF group fits.
std::shared_ptr<const RobotGroup> groupOfAllSegments(const std::string& name, const RobotTree& tree)
{
	return std::make_shared<const RobotGroup>(name, tree.segments());
}

bool isResourceUri(const std::string& path)
{
	// rfind from position 0 only tests whether the string starts with the prefix.
	return path.rfind("rob://", 0) == 0 || path.rfind("robres://", 0) == 0;
}

std::string readText(const Filesystem::Path& directory, const Filesystem::Path& path, const std::string& role)
{
	// Absolute paths and resource URIs are read as given; only relative plain paths are joined to
	// the directory, so "arm.urdf" in directory D is read as D/arm.urdf.
	const Filesystem::Path fullPath = path.isAbsolute() || isResourceUri(path.toString()) ? path : directory / path;
	const auto buffer = IO::readFile(fullPath.toString());
	// An unreadable file throws with the role and resolved path, so loadFromFiles fails before
	// anything is parsed.
	if (!buffer)
		throw std::runtime_error("Could not read the " + role + " file " + fullPath.toString());
	return ByteBufferView(*buffer).toString();
}

ErrorFrontEnd modelError(const std::string& text)
{
	// __FILE__ and __LINE__ expand here, so every error made through this helper points at this
	// line rather than at its caller.
	return ErrorFrontEnd(std::make_unique<SimpleErrorMessage>(text, __FILE__, __LINE__));
}

}  // namespace

RobotModel::RobotModel(const Filesystem::Path& directory, const std::string& urdf, const std::string& srdf,
	const std::string& groupName, const NotableFrames& frames)
	: m_directory(directory)
	, m_baseName(frames.base)
	, m_flangeName(frames.flange)
	, m_endEffectorName(frames.effector)
{
	// Parsing happens in RobotTree; every later step reads m_tree.
	m_tree = std::make_shared<RobotTree>(urdf, srdf);
	// Must run before getChain, because base and effector names may still be empty.
	chooseFrames();
	auto chain = m_tree->getChain(m_baseName, m_endEffectorName);
	if (!chain)
		throw std::runtime_error("Could not get the chain " + m_baseName + "->" + m_endEffectorName +
			"  specified in the SRDF from the KDL tree built from the URDF");
	m_chain = *chain;
	// Only a KDL-backed tree implementation yields a KDL chain; any other leaves kdlChain empty
	// and ends in the throw below.
	const auto* kdlTree = dynamic_cast<const RobotTreeKDL*>(m_tree->impl());
	auto kdlChain = kdlTree ? kdlTree->getKDLChain(m_baseName, m_endEffectorName) : std::nullopt;
	if (!kdlChain)
		throw std::runtime_error("Could not get the KDL chain " + m_baseName + "->" + m_endEffectorName);
	// The robot chain must hold one segment more than the KDL chain: forwardKinematics names the
	// base pose after robot segment 0 and the pose after KDL segment i after robot segment i + 1.
	if (kdlChain->segments.size() + 1 != m_chain->segments().size())
		throw std::runtime_error("The KDL chain " + m_baseName + "->" + m_endEffectorName + " does not match the robot chain");
	// Shared so that PreparedDynamics can keep the chain alive while its KDL solver refers to it.
	m_kdlChain = std::make_shared<const KDL::Chain>(std::move(*kdlChain));
	// Throws when a movable chain joint is not among the tree's active joints.
	m_chainJoints = RobotChainJointMap(m_tree->segments().joints(true), *m_kdlChain);
	m_preparedDynamics = std::make_shared<PreparedDynamics>(m_kdlChain);
	// On a runtime_error m_chainKinematics stays null; forwardKinematics and the Jacobian calls
	// then fall back to KDL segment poses and the solver.
	try
	{
		m_chainKinematics = std::make_shared<const ChainKinematics>(*m_kdlChain, m_tree->segments().joints(true));
	}
	catch (const std::runtime_error&)
	{
		// A chain that cannot be prepared keeps to KDL's own segment poses and solvers.
	}
	for (const auto& segment : m_chain->segments())
		m_chainSegmentNames.push_back(segment->name());
	// forwardKinematics treats a negative index as a missing frame and then leaves that pose
	// unset.
	m_flangeIndex = m_chain->indexOfSegment(m_flangeName);
	m_effectorIndex = m_chain->indexOfSegment(m_endEffectorName);
	chooseGroups(groupName);
	m_solver = std::make_unique<RobotSolver>(m_tree.get());
	generateDescription();
	// Needs m_solver, m_chain and m_chainJoints, all set above.
	computeFixedTransforms();
	// Runs last; a missing or unparsable properties file keeps the defaults instead of failing
	// construction.
	loadGuiProperties();
}

/// KDL's dynamics solver keeps a reference to its chain, and needs joint arrays of
/// the chain's size: both are made once, so that a call allocates nothing.
struct RobotModel::PreparedDynamics
{
	// Members are initialised in declaration order, so chain is set before the solver is built on
	// it, and the three arrays get the chain's joint count; gravity is 9.81 m/s² along -z.
	explicit PreparedDynamics(std::shared_ptr<const KDL::Chain> kdlChain)
		: chain(std::move(kdlChain))
		, solver(*chain, KDL::Vector(0.0, 0.0, -standardGravity))
		, q(chain->getNrOfJoints())
		, qdot(chain->getNrOfJoints())
		, torques(chain->getNrOfJoints())
	{}

	// Serialises computeGravityInto and computeCoriolisInto, which share the solver and the three
	// arrays.
	std::mutex mutex;
	const std::shared_ptr<const KDL::Chain> chain;
	KDL::ChainDynParam solver;
	KDL::JntArray q;
	KDL::JntArray qdot;
	KDL::JntArray torques;
};

RobotModel::RobotModel(RobotModel&& other) noexcept = default;
RobotModel& RobotModel::operator=(RobotModel&& other) noexcept = default;
RobotModel::~RobotModel() = default;

RobotModel RobotModel::loadFromBuffers(const Filesystem::Path& directory, const std::string& urdf, const std::string& srdf,
	const std::string& groupName, const NotableFrames& frames)
{
	return RobotModel(directory, urdf, srdf, groupName, frames);
}

// Both files are read before any parsing, relative paths against directory.
RobotModel RobotModel::loadFromFiles(const Filesystem::Path& directory, const Filesystem::Path& urdfPath,
	const Filesystem::Path& srdfPath, const std::string& groupName, const NotableFrames& frames)
{
	const std::string urdf = readText(directory, urdfPath, "URDF");
	const std::string srdf = readText(directory, srdfPath, "SRDF");
	return RobotModel(directory, urdf, srdf, groupName, frames);
}

void RobotModel::chooseFrames()
{
	// The URDF root, not the link whose name sorts first: that one can be any link
	// of the tree (with the UR descriptions, "base" hangs beside the arm).
	const std::string rootName = m_tree->root(false)->name();
	const auto leafs = m_tree->leafs();
	if (m_baseName.empty())
		m_baseName = rootName;
	// Without a given effector the first leaf is used; a tree with no leaves leaves the name
	// empty.
	if (m_endEffectorName.empty() && !leafs.empty())
		m_endEffectorName = leafs.front()->name();
}

void RobotModel::chooseGroups(const std::string& groupName)
{
	const auto& groups = m_tree->groups();
	// The main group is the first group in map order that covers every segment of the tree.
	for (const auto& [name, group] : groups)
	{
		if (group && group->segments().size() == m_tree->numSegments())
		{
			m_mainGroup = group;
			break;
		}
	}
	if (!m_mainGroup)
		m_mainGroup = groupOfAllSegments("main", *m_tree);

	// The working group is the named one, else the first group in map order if it is non-null,
	// else a new "full" group over all segments.
	if (auto named = m_tree->group(groupName))
		m_group = *named;
	else if (!groups.empty() && groups.begin()->second)
		m_group = groups.begin()->second;
	else
		m_group = groupOfAllSegments("full", *m_tree);
}

void RobotModel::computeFixedTransforms()
{
	// Poses are evaluated once at the tree's lower limits, reduced to chain values. The inverted,
	// millimetre pose of segment 0 becomes m_base_T_chainBase; when the solver gives none, the
	// member is left unchanged.
	const Eigen::VectorXd lowerLimits = m_chainJoints.toChain(validJointState(Lower).position.measured);
	if (const auto chainBase = m_solver->chainFkPos(m_chain, lowerLimits, 0))
		m_base_T_chainBase = toMillimetres(chainBase.value()).inverse(Eigen::Isometry);

	const auto flange = m_solver->chainFkPos(m_chain, lowerLimits, m_chain->indexOfSegment(m_flangeName));
	const auto effector = m_solver->chainFkPos(m_chain, lowerLimits, m_chain->indexOfSegment(m_endEffectorName));
	// flange⁻¹ × effector, then into millimetres: a flange at z 0.8 m and an effector at z 0.9 m
	// with equal rotations give a 100 mm offset along z. Left unchanged when either pose is
	// missing.
	if (flange && effector)
		m_flange_T_effector = toMillimetres(flange.value().inverse(Eigen::Isometry) * effector.value());
}

void RobotModel::loadGuiProperties()
{
	// Set before any early return, so a constructed model always has properties, defaults at
	// least.
	m_guiProperties = std::make_shared<RobotGUIProperties>();
	const std::string path = (m_directory / Filesystem::Path("properties.xml")).toString();
	const auto buffer = IO::readFile(path);
	if (!buffer)
		return;
	const auto properties = PropertiesIO::loadFromString(ByteBufferView(*buffer).toString(), PropertiesIO::Xml);
	if (!properties)
	{
		if (Log::isAccepted(Log::Warning, ""))
			Log::log(Log::Warning, "", "Could not parse " + path + "; the robot's GUI properties keep their defaults");
		return;
	}
	// Parameters are read from the block by name; names absent there keep their defaults.
	m_guiProperties->configure(properties.get());
}

void RobotModel::generateDescription()
{
	// The description holds raw pointers into m_tree's URDF and KDL data, valid while that tree
	// lives.
	m_description = std::make_shared<RobotDescription>(RobotDescription::describe(*m_tree));
}

// The tree's active joint count (RobotTree::numJoints(true)), kept at construction:
// counting walks every segment, and forward kinematics asks on every call.
unsigned int RobotModel::numberOfJoints() const
{
	return static_cast<unsigned int>(m_chainJoints.treeSize());
}

std::string RobotModel::baseName() const
{
	return m_baseName;
}

std::optional<std::string> RobotModel::flangeName() const
{
	// An empty flange name reads as no flange.
	if (m_flangeName.empty())
		return std::nullopt;
	return m_flangeName;
}

std::string RobotModel::endEffectorName() const
{
	return m_endEffectorName;
}
std::shared_ptr<RobotTree> RobotModel::tree() const
{
	return m_tree;
}
std::shared_ptr<const RobotChain> RobotModel::chain() const
{
	return m_chain;
}
Eigen::Isometry3d RobotModel::base_T_chainBase() const
{
	return m_base_T_chainBase;
}
Eigen::Isometry3d RobotModel::flange_T_effector() const
{
	return m_flange_T_effector;
}
std::shared_ptr<const RobotGUIProperties> RobotModel::guiProperties() const
{
	return m_guiProperties;
}
std::shared_ptr<const RobotDescription> RobotModel::description() const
{
	return m_description;
}
std::shared_ptr<const RobotGroup> RobotModel::mainGroup() const
{
	return m_mainGroup;
}
std::shared_ptr<const RobotGroup> RobotModel::group() const
{
	return m_group;
}
std::optional<std::shared_ptr<const RobotGroup>> RobotModel::group(const std::string& name) const
{
	return m_tree->group(name);
}
const RobotItemMap<std::shared_ptr<const RobotGroup>>& RobotModel::groups() const
{
	return m_tree->groups();
}

std::map<std::string, SavedGroupState> RobotModel::groupStates() const
{
	std::map<std::string, SavedGroupState> states;
	// Read from the SRDF on each call; emplace keeps the first state when a name repeats.
	for (const auto& state : m_tree->getSrdf().getGroupStates())
		states.emplace(state.name_, SavedGroupState{state.name_, state.group_, state.joint_values_});
	return states;
}

std::vector<std::string> RobotModel::jointNames(bool activeOnly) const
{
	std::vector<std::string> names;
	// With activeOnly the order matches tree vectors, since validJointState builds them from the
	// same list.
	for (const auto& joint : m_tree->segments().joints(activeOnly))
		names.push_back(joint->name());
	return names;
}

std::vector<std::string> RobotModel::planningGroupNames() const
{
	std::vector<std::string> names;
	for (const auto& group : m_tree->getSrdf().getGroups())
		names.push_back(group.name_);
	return names;
}

std::optional<RobotArmCartesianState> RobotModel::forwardKinematics(const Eigen::VectorXd& q) const
{
	static const std::string logCategory = "RobotArmCartesianState";
	// q must be a tree vector; any other size logs two error lines and gives no state.
	if (q.size() != static_cast<Eigen::Index>(numberOfJoints()))
	{
		if (Log::isAccepted(Log::Error, logCategory))
		{
			Log::log(Log::Error, logCategory, "Wrong number of joint positions!");
			Log::log(Log::Error, logCategory, std::to_string(q.size()) + " != " + std::to_string(numberOfJoints()));
		}
		return std::nullopt;
	}

	// One pass along the chain, as KDL's recursive solver does, rather than one
	// solver request per segment from the base.
	RobotArmCartesianState state;
	state.linkPoses.reserve(m_chainSegmentNames.size());
	// Entry 0 is the chain base's pose in the robot base frame.
	state.linkPoses.emplace_back(m_chainSegmentNames.front(), m_base_T_chainBase);
	if (m_chainKinematics)
	{
		// Scratch of this thread, sized once.
		thread_local std::vector<Eigen::Isometry3d> segmentPoses;
		// The thread_local vector is reused by later calls on this thread, so resize allocates
		// only when it must grow.
		segmentPoses.resize(m_chainKinematics->segmentCount());
		// ChainKinematics reads the tree vector itself (Input::Tree) and writes each segment's
		// pose in metres relative to the chain base.
		m_chainKinematics->segmentPoses(q, ChainKinematics::Input::Tree, segmentPoses.data());
		// An exact identity check lets the common case skip one multiplication per segment.
		const bool chainBaseIsBase = m_base_T_chainBase.matrix() == Eigen::Matrix4d::Identity();
		for (size_t i = 0; i < segmentPoses.size(); ++i)
		{
			Eigen::Isometry3d& pose = segmentPoses[i];
			pose.translation() *= millimetresPerMetre;
			state.linkPoses.emplace_back(m_chainSegmentNames[i + 1], chainBaseIsBase ? pose : m_base_T_chainBase * pose);
		}
	}
	else
	{
		// Starts from the base offset in metres and composes each KDL segment onto it; a moving
		// segment takes the next chain value, a fixed one 0. For segments fixed, revolute,
		// revolute, chain values 0 and 1 go to segments 1 and 2.
		KDL::Frame base_T_segment = isometryToKdlFrame(m_base_T_chainBase, 1.0 / millimetresPerMetre);
		size_t joint = 0;
		for (size_t i = 0; i < m_kdlChain->segments.size(); ++i)
		{
			const KDL::Segment& segment = m_kdlChain->segments[i];
			const bool moves = segment.getJoint().getType() != KDL::Joint::None;
			// chainValue turns prismatic millimetres into metres for KDL.
			base_T_segment = base_T_segment * segment.pose(moves ? m_chainJoints.chainValue(q, joint++) : 0.0);
			state.linkPoses.emplace_back(m_chainSegmentNames[i + 1], kdlFrameToIsometry(base_T_segment, millimetresPerMetre));
		}
	}

	// Chain segment names are unique, so the positions found once stand for base_T_namedLink.
	if (m_flangeIndex >= 0)
		state.base_T_flange = state.linkPoses[static_cast<size_t>(m_flangeIndex)].second;
	else if (Log::isAccepted(Log::Debug, ""))
		Log::log(Log::Debug, "", "The robot model doesn't specify a flange frame, can't perform forward kinematics");
	// A chain index is a valid linkPoses index because entry 0 is chain segment 0 and entry i + 1
	// follows KDL segment i.
	if (m_effectorIndex >= 0)
		state.base_T_effector = state.linkPoses[static_cast<size_t>(m_effectorIndex)].second;
	else if (Log::isAccepted(Log::Debug, ""))
		Log::log(Log::Debug, "", "The robot model doesn't specify an effector frame, can't perform forward kinematics");
	return state;
}
std::optional<ErrorFrontEnd> RobotModel::checkTreeVector(const Eigen::VectorXd& q, const std::string& operation) const
{
	// Any other size is an error, e.g. 7 values for a 9-joint tree gives "got 7 joint values, but
	// the robot has 9 active joints".
	if (q.size() == m_chainJoints.treeSize())
		return std::nullopt;
	return modelError("RobotModel::" + operation + ": got " + std::to_string(q.size()) + " joint values, but the robot has " +
		std::to_string(m_chainJoints.treeSize()) + " active joints");
}

void RobotModel::setInverseKinematicsAttemptBudget(int attempts)
{
	m_solver->setPositionIkAttemptBudget(attempts);
}

JointsResult RobotModel::inverseKinematics(const Eigen::Isometry3d& goal, Eigen::VectorXd seed) const
{
	// An empty seed means the middle of every joint's range.
	if (seed.size() == 0)
		seed = validJointState(Middle).position.measured;
	if (auto error = checkTreeVector(seed, "inverseKinematics"))
		return Utils::makeUnexpected(std::move(*error));
	// The solver sees only the chain's part of the seed; intoTree writes the answer back into the
	// seed, so joints outside the chain keep their seed values.
	auto solution = m_solver->chainIkPos(m_chain, goal, m_chainJoints.toChain(seed));
	// Solver errors pass through unchanged.
	if (!solution)
		return solution;
	return m_chainJoints.intoTree(solution.value(), std::move(seed));
}

JointsResult RobotModel::inverseKinematicsVel(
	const Eigen::Vector3d& linearVelocity, const Eigen::Vector3d& angularVelocity, const Eigen::VectorXd& q) const
{
	if (auto error = checkTreeVector(q, "inverseKinematicsVel"))
		return Utils::makeUnexpected(std::move(*error));
	Twist6d twist;
	// Linear velocity goes from mm/s to m/s, (100, 0, 0) becoming (0.1, 0, 0); angular velocity is
	// used as given.
	twist << linearVelocity / millimetresPerMetre, angularVelocity;
	auto velocities = m_solver->chainIkVel(m_chain, twist, m_chainJoints.toChain(q));
	if (!velocities)
		return velocities;
	// Joints outside the chain get zero velocity.
	return m_chainJoints.toTree(velocities.value());
}

JointsResult RobotModel::inverseKinematicsVel(const Eigen::Matrix4d& velocity, const Eigen::VectorXd& q) const
{
	// The rotation vector, not Euler angles: a turn about one axis must stay a
	// rate about that axis, whatever its sign.
	const Eigen::AngleAxisd rotation(Eigen::Matrix3d(velocity.topLeftCorner<3, 3>()));
	// A 90° turn about z gives angle π/2 and axis (0, 0, 1), so angular velocity (0, 0, π/2).
	const Eigen::Vector3d angularVelocity = rotation.angle() * rotation.axis();
	// The translation column is taken as the linear velocity in mm/s.
	return inverseKinematicsVel(Eigen::Vector3d(velocity.block<3, 1>(0, 3)), angularVelocity, q);
}

JacobianResult RobotModel::computeJacobian(const Eigen::VectorXd& q) const
{
	if (auto error = checkTreeVector(q, "computeJacobian"))
		return Utils::makeUnexpected(std::move(*error));
	// With ChainKinematics the Jacobian skips the solver entirely.
	if (m_chainKinematics)
	{
		Jacobian6Xd treeColumns;
		computeJacobianInto(q, treeColumns);
		return treeColumns;
	}
	// Fallback: the solver's chain columns are spread to their tree places.
	auto jacobian = m_solver->chainJac(m_chain, m_chainJoints.toChain(q));
	if (!jacobian)
		return jacobian;
	return m_chainJoints.toTreeColumns(jacobian.value());
}

std::optional<ErrorFrontEnd> RobotModel::computeJacobianInto(const Eigen::VectorXd& q, Jacobian6Xd& jacobian) const
{
	// Delegating cannot loop: computeJacobian only calls back here when m_chainKinematics is set.
	if (!m_chainKinematics)
	{
		auto result = computeJacobian(q);
		if (!result)
			return std::move(result.error());
		jacobian = result.value();
		return std::nullopt;
	}
	if (auto error = checkTreeVector(q, "computeJacobian"))
		return error;
	// Scratch of this thread, reused across calls.
	thread_local Jacobian6Xd chainColumns;
	m_chainKinematics->jacobian(q, ChainKinematics::Input::Tree, chainColumns);
	// Columns of joints outside the chain stay zero: a nine-joint tree with a seven-joint chain
	// fills seven columns.
	jacobian.setZero(6, m_chainJoints.treeSize());
	for (Eigen::Index i = 0; i < chainColumns.cols(); ++i)
		jacobian.col(m_chainKinematics->treeIndex(i)) = chainColumns.col(i);
	return std::nullopt;
}

JointsResult RobotModel::computeGravity(const Eigen::VectorXd& q) const
{
	if (auto error = checkTreeVector(q, "computeGravity"))
		return Utils::makeUnexpected(std::move(*error));
	// Goes through the solver on each call; computeGravityInto uses the prepared KDL dynamics
	// instead.
	auto torques = m_solver->chainGravity(m_chain, m_chainJoints.toChain(q));
	if (!torques)
		return torques;
	return m_chainJoints.toTree(torques.value());
}

JointsResult RobotModel::computeCoriolis(const Eigen::VectorXd& q, const Eigen::VectorXd& qdot) const
{
	if (auto error = checkTreeVector(q, "computeCoriolis"))
		return Utils::makeUnexpected(std::move(*error));
	// qdot must also be a full tree vector.
	if (auto error = checkTreeVector(qdot, "computeCoriolis"))
		return Utils::makeUnexpected(std::move(*error));
	auto torques = m_solver->chainCoriolis(m_chain, m_chainJoints.toChain(q), m_chainJoints.toChain(qdot));
	if (!torques)
		return torques;
	return m_chainJoints.toTree(torques.value());
}

std::optional<ErrorFrontEnd> RobotModel::computeGravityInto(const Eigen::VectorXd& q, Eigen::VectorXd& torques) const
{
	if (auto error = checkTreeVector(q, "computeGravity"))
		return error;
	PreparedDynamics& dynamics = *m_preparedDynamics;
	// The lock covers filling, solving and scattering, so concurrent callers cannot overwrite each
	// other's arrays mid-call.
	std::lock_guard<std::mutex> lock(dynamics.mutex);
	for (size_t i = 0; i < static_cast<size_t>(m_chainJoints.chainSize()); ++i)
		dynamics.q(static_cast<unsigned int>(i)) = m_chainJoints.chainValue(q, i);
	// A non-zero KDL code becomes an error, and torques is left as the caller passed it.
	if (const int code = dynamics.solver.JntToGravity(dynamics.q, dynamics.torques))
		return modelError("RobotModel::computeGravity: the gravity term computation failed with error " + std::to_string(code));
	// Resized and zeroed, so joints outside the chain report zero torque.
	torques.setZero(m_chainJoints.treeSize());
	for (size_t i = 0; i < static_cast<size_t>(m_chainJoints.chainSize()); ++i)
		torques(m_chainJoints.treeIndex(i)) = dynamics.torques(static_cast<unsigned int>(i));
	return std::nullopt;
}

std::optional<ErrorFrontEnd> RobotModel::computeCoriolisInto(
	const Eigen::VectorXd& q, const Eigen::VectorXd& qdot, Eigen::VectorXd& torques) const
{
	if (auto error = checkTreeVector(q, "computeCoriolis"))
		return error;
	if (auto error = checkTreeVector(qdot, "computeCoriolis"))
		return error;
	PreparedDynamics& dynamics = *m_preparedDynamics;
	// Same lock as computeGravityInto, since both share the arrays.
	std::lock_guard<std::mutex> lock(dynamics.mutex);
	for (size_t i = 0; i < static_cast<size_t>(m_chainJoints.chainSize()); ++i)
	{
		dynamics.q(static_cast<unsigned int>(i)) = m_chainJoints.chainValue(q, i);
		dynamics.qdot(static_cast<unsigned int>(i)) = m_chainJoints.chainValue(qdot, i);
	}
	// A non-zero KDL code becomes an error, and torques is left as the caller passed it.
	if (const int code = dynamics.solver.JntToCoriolis(dynamics.q, dynamics.qdot, dynamics.torques))
		return modelError("RobotModel::computeCoriolis: the Coriolis term computation failed with error " + std::to_string(code));
	torques.setZero(m_chainJoints.treeSize());
	for (size_t i = 0; i < static_cast<size_t>(m_chainJoints.chainSize()); ++i)
		torques(m_chainJoints.treeIndex(i)) = dynamics.torques(static_cast<unsigned int>(i));
	return std::nullopt;
}

// Clamps x into each joint's [lower, upper]; NaN gives lower. With limits (-2.9, 2.9), x = 5 gives
// 2.9 and x = -5 gives -2.9. Only the measured position is filled.
JointState RobotModel::validJointState(double x) const
{
	const auto joints = m_tree->segments().joints(true);
	Eigen::VectorXd positions(static_cast<Eigen::Index>(joints.size()));
	for (size_t i = 0; i < joints.size(); ++i)
	{
		const auto [lower, upper] = joints[i]->limits();
		const double atLeastLower = std::isnan(x) ? lower : std::max(x, lower);
		positions(static_cast<Eigen::Index>(i)) = std::min(atLeastLower, upper);
	}
	JointState state;
	state.position.measured = positions;
	return state;
}

// Limits (-2, 3) give -2, 0.5 or 3 for Lower, Middle or Upper; any other type gives 0 for every
// joint. Prismatic values follow their limits in millimetres.
JointState RobotModel::validJointState(ValidStateType type) const
{
	const auto joints = m_tree->segments().joints(true);
	Eigen::VectorXd positions(static_cast<Eigen::Index>(joints.size()));
	for (size_t i = 0; i < joints.size(); ++i)
	{
		const auto [lower, upper] = joints[i]->limits();
		double value = 0.0;
		switch (type)
		{
			case Lower: value = lower; break;
			case Middle: value = (lower + upper) * 0.5; break;
			case Upper: value = upper; break;
			default: break;
		}
		positions(static_cast<Eigen::Index>(i)) = value;
	}
	JointState state;
	state.position.measured = positions;
	return state;
}

std::unique_ptr<RobotSolver> RobotModel::generateSolver() const
{
	// Each call makes a separate solver on the tree this model holds, passed as a raw pointer.
	return std::make_unique<RobotSolver>(m_tree.get());
}

std::unique_ptr<RobotSolverAsync> RobotModel::generateSolverAsync() const
{
	return std::make_unique<RobotSolverAsync>(m_tree.get());
}

}  // namespace Robotics
}  // namespace Kestrova
