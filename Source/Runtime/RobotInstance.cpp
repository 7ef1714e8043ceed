/*
 * Joins one shared RobotModel with the state of a single placed robot and answers forward, inverse
 * and velocity kinematics for it in world terms. Each query first copies the values guarded by
 * m_mutex (base pose, effector override, attached objects, active-group record). It then maps
 * world goals into the chain-base frame by (W·B)⁻¹ and hands them to m_solver, to the prepared
 * ChainKinematics, or to m_solverAsync, whose worker runs the callbacks. makeActiveGroup rebuilds
 * the ActiveGroup record and setActiveGroup swaps it in whole, so a solve already running keeps
 * the record it started with.
 */
#include "Source/Runtime/RobotInstance.h"

#include <stdexcept>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Host/Core/StringUtils.h"
#include "Host/Data/TrackingSequence.h"
#include "Source/Common/JointTrajectoryDataComponent.h"
#include "Source/Common/SimpleErrorMessage.h"
#include "Source/Model/ChainKinematics.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotChainJointMap.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Model/RobotSolver.h"
#include "Source/Model/RobotSolverAsync.h"
#include "Source/Model/RobotTree.h"
#include "Source/Model/RobotTreeKDL.h"

namespace Kestrova {
namespace Robotics {

/// The active planning group with what chain inverse kinematics needs of it,
/// replaced as a whole so that a reader never sees a group with another's chain.
struct RobotInstance::ActiveGroup
{
	// Null when the model gives no group; makeActiveGroup then leaves every other field empty.
	std::shared_ptr<const RobotGroup> group;
	/// Null when the group is not a chain.
	std::shared_ptr<const RobotChain> chain;
	/// Where the chain's joints sit in the tree vector; empty when the group is not
	/// a chain or its chain has no KDL counterpart.
	std::optional<RobotChainJointMap> chainJoints;
	/// The chain prepared for local inverse kinematics; null where chainJoints is
	/// empty or the chain cannot be prepared.
	std::shared_ptr<const ChainKinematics> kinematics;
};

namespace {

// Divides chain-base translations, which are in millimetres, down to metres before the local
// Newton solve in inverseKinematicsNear.
constexpr double millimetresPerMetre = 1000.0;
// Parameter names shared by configure and configuration; each attached object's block is named
// attachedObjectKey followed by its index.
const std::string world_T_BaseKey = "World_T_Base";
const std::string flange_T_EffectorKey = "Flange_T_Effector";
const std::string flange_T_USProbeKey = "Flange_T_USProbe";
const std::string attachedObjectsKey = "AttachedObjects";
const std::string attachedObjectKey = "AttachedObject";
const std::string flange_T_AttachedObjectKey = "Flange_T_AttachedObject";
const std::string attachedObjectMeshPathKey = "AttachedObjectMeshPath";

// Writes only when the debug level is accepted for the empty category.
void logDebug(const std::string& text)
{
	if (Log::isAccepted(Log::Debug, ""))
		Log::log(Log::Debug, "", text);
}

/// A pose read from a 4 x 4 matrix parameter; the last row is forced to 0 0 0 1.
std::optional<Eigen::Isometry3d> readPose(const Properties& properties, const std::string& key)
{
	Eigen::Matrix4d matrix;
	// When param reports no matrix, the caller gets no pose and keeps its current value.
	if (!properties.param(key, matrix))
		return std::nullopt;
	Eigen::Isometry3d pose(matrix);
	pose.makeAffine();
	return pose;
}

// Left-multiplies each goal by chainBase_T_world and keeps its name; with the base at world x =
// 500 mm and B the identity, an endpoint at world x = 600 mm becomes x = 100 mm.
std::map<std::string, Eigen::Isometry3d> toChainBase(
	const std::map<std::string, Eigen::Isometry3d>& world_T_endpoints, const Eigen::Isometry3d& chainBase_T_world)
{
	std::map<std::string, Eigen::Isometry3d> converted;
	for (const auto& [name, world_T_endpoint] : world_T_endpoints)
		converted.emplace(name, chainBase_T_world * world_T_endpoint);
	return converted;
}

}  // namespace

// Throws before any member is used when the model is null. The active group starts as the model's
// default group, and the worker starts only after both solvers exist.
RobotInstance::RobotInstance(std::shared_ptr<const RobotModel> model)
	: m_model(std::move(model))
{
	if (!m_model)
		throw std::invalid_argument("RobotInstance: a robot instance needs a robot model, got none");
	m_activeGroup = makeActiveGroup(m_model->group());
	m_solver = m_model->generateSolver();
	m_solverAsync = m_model->generateSolverAsync();
	m_solverAsync->start();
}

RobotInstance::~RobotInstance()
{
	// The queued requests finish here, while every member still exists.
	m_solverAsync->stop();
}

// Builds a record for the group: a chain group gets its chain, and where the tree's implementation
// is RobotTreeKDL and holds a KDL chain between the chain's bounds, also a joint map and prepared
// kinematics. Only m_model is read, so setActiveGroup can call this without holding m_mutex.
std::shared_ptr<const RobotInstance::ActiveGroup> RobotInstance::makeActiveGroup(std::shared_ptr<const RobotGroup> group) const
{
	auto record = std::make_shared<ActiveGroup>();
	record->group = std::move(group);
	if (auto chain = record->group ? record->group->asChain() : std::nullopt)
	{
		record->chain = *chain;
		const auto [base, tip] = record->chain->boundsNames();
		// Any tree implementation other than RobotTreeKDL leaves chainJoints empty, and chain
		// inverse kinematics then reports an error.
		const auto* kdlTree = dynamic_cast<const RobotTreeKDL*>(m_model->tree()->impl());
		if (auto kdlChain = kdlTree ? kdlTree->getKDLChain(base, tip) : std::nullopt)
		{
			// The map and the prepared chain are built from the same tree joint list, so their
			// indices agree.
			const auto treeJoints = m_model->tree()->segments().joints(true);
			record->chainJoints = RobotChainJointMap(treeJoints, *kdlChain);
			// A runtime_error here leaves kinematics null while chainJoints stays set, so chain
			// solves still work through m_solver.
			try
			{
				record->kinematics = std::make_shared<const ChainKinematics>(*kdlChain, treeJoints);
			}
			catch (const std::runtime_error&)
			{
				// Then every solve takes the general solver.
			}
		}
	}
	return record;
}

// Copies the shared pointer under the lock. The caller keeps that record even if setActiveGroup
// swaps in another, so one call sees one group from start to end.
std::shared_ptr<const RobotInstance::ActiveGroup> RobotInstance::activeGroupRecord() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_activeGroup;
}

const std::shared_ptr<const RobotModel>& RobotInstance::model() const
{
	return m_model;
}

Eigen::Isometry3d RobotInstance::world_T_base() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_world_T_base;
}

void RobotInstance::set_world_T_base(const Eigen::Isometry3d& world_T_base)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		// Exact comparison of all entries; a NaN never equals, so it always emits.
		if ((m_world_T_base.matrix().array() == world_T_base.matrix().array()).all())
			return;
		m_world_T_base = world_T_base;
	}
	world_T_baseChanged.emitSignal(world_T_base);
}

Eigen::Isometry3d RobotInstance::flange_T_effector() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// The model is immutable, so its nominal transform is read under the same lock without risk.
	return m_flange_T_effector_override.value_or(m_model->flange_T_effector());
}

std::optional<Eigen::Isometry3d> RobotInstance::flange_T_effector_override() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_flange_T_effector_override;
}

void RobotInstance::set_flange_T_effector_override(const std::optional<Eigen::Isometry3d>& flange_T_effector)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_flange_T_effector_override = flange_T_effector;
	}
	flange_T_effectorChanged.emitSignal(flange_T_effector);
}

std::optional<Eigen::Isometry3d> RobotInstance::flange_T_usprobe() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_flange_T_usprobe;
}

std::vector<RobotInstance::AttachedObject> RobotInstance::attachedObjects() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_attachedObjects;
}

void RobotInstance::addAttachedObject(const AttachedObject& object)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_attachedObjects.push_back(object);
}

std::shared_ptr<const RobotGroup> RobotInstance::activeGroup() const
{
	return activeGroupRecord()->group;
}

// The record is built before the lock is taken, so preparing the kinematics never blocks readers.
// The signal is emitted only after the lock is released.
bool RobotInstance::setActiveGroup(const std::string& name, const RobotState* /*state*/)
{
	const auto group = m_model->group(name);
	if (!group)
		return false;
	auto record = makeActiveGroup(*group);
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_activeGroup = std::move(record);
	}
	activeGroupChanged.emitSignal();
	return true;
}

bool RobotInstance::validJointPosition(const Eigen::VectorXd& jointPositions) const
{
	// Checks the size only; joint values are not checked against their limits.
	return jointPositions.size() == static_cast<Eigen::Index>(m_model->numberOfJoints());
}

std::optional<RobotArmCartesianState> RobotInstance::forwardKinematics(const Eigen::VectorXd& jointPositions) const
{
	if (!validJointPosition(jointPositions))
		return std::nullopt;
	const auto poses = m_solver->treeFk(jointPositions);
	if (!poses)
		return std::nullopt;
	return constructCartesianState(poses.value());
}

// The group is taken at request time. constructCartesianState runs on the worker, so the override
// and the attached objects are those current when the solve finishes.
void RobotInstance::forwardKinematicsAsync(FkCallback callback, const Eigen::VectorXd& jointPositions)
{
	// The destructor lets queued requests finish before any member goes, so the
	// worker may use this instance.
	m_solverAsync->requestFk(
		activeGroup(),
		[this, callback = std::move(callback)](const RobotSolverAsync::FkResult& poses) {
			if (poses)
				callback(constructCartesianState(poses.value()));
			else
				callback(std::nullopt);
		},
		jointPositions);
}

// Copies the override and the attached objects in one locked step, then works without the lock.
// Link poses are moved from the chain base into the base frame by B.
RobotArmCartesianState RobotInstance::constructCartesianState(const std::map<std::string, Eigen::Isometry3d>& linkPoses) const
{
	std::optional<Eigen::Isometry3d> flange_T_effector_override;
	std::vector<AttachedObject> attachedObjects;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		flange_T_effector_override = m_flange_T_effector_override;
		attachedObjects = m_attachedObjects;
	}
	const Eigen::Isometry3d base_T_chainBase = m_model->base_T_chainBase();
	const Eigen::Isometry3d nominal = m_model->flange_T_effector();

	RobotArmCartesianState state;
	state.linkPoses.reserve(linkPoses.size());
	for (const auto& [name, pose] : linkPoses)
		state.linkPoses.emplace_back(name, base_T_chainBase * pose);

	if (const auto flangeName = m_model->flangeName())
	{
		state.base_T_flange = state.base_T_namedLink(*flangeName);
		if (!state.base_T_flange)
			logDebug("The robot model doesn't specify a flange frame, can't perform forward kinematics");
	}
	// With a nominal flange_T_effector of z = 100 mm and an override of z = 150 mm, the nominal
	// effector link is moved by N⁻¹·override, which is 50 mm further along the tool axis.
	if (const auto base_T_nominalEffector = state.base_T_namedLink(m_model->endEffectorName()))
	{
		state.base_T_effector = flange_T_effector_override
			? *base_T_nominalEffector * nominal.inverse(Eigen::Isometry) * *flange_T_effector_override
			: *base_T_nominalEffector;
	}
	else
		logDebug("The robot model doesn't specify an effector frame, can't perform forward kinematics");

	// When the flange is known, attached objects are placed on it and the effector is recomputed
	// as the flange times the override or the nominal transform. This replaces the value set
	// above.
	if (state.base_T_flange)
	{
		state.attachedObjectPoses.reserve(attachedObjects.size());
		for (const auto& object : attachedObjects)
			state.attachedObjectPoses.push_back(*state.base_T_flange * object.flange_T_object);
		state.base_T_effector = *state.base_T_flange * flange_T_effector_override.value_or(nominal);
	}
	return state;
}

std::optional<RobotInstance::IkResult> RobotInstance::seedError(const Eigen::VectorXd& seed, const std::string& operation) const
{
	// An empty seed is no error, because callers then fall back to a seed of their own; only a
	// non-empty vector of the wrong size is rejected.
	if (seed.size() == 0 || validJointPosition(seed))
		return std::nullopt;
	return IkResult(SimpleErrorMessage("RobotInstance::" + operation + ": The seed holds " + std::to_string(seed.size()) +
			" joint values, the robot model has " + std::to_string(m_model->numberOfJoints()) + " joints.",
		__FILE__, __LINE__));
}

// The goal is moved into the chain base before the checks; the checks run in order: seed size,
// then chain, then joint map. For a 9-joint tree with a 7-joint chain, the solver gets 7 values,
// and intoTree writes them back while the other 2 keep the seed's values.
RobotInstance::IkResult RobotInstance::inverseKinematics(const Eigen::Isometry3d& world_T_tip, Eigen::VectorXd seed) const
{
	const auto active = activeGroupRecord();
	const Eigen::Isometry3d chainBase_T_tip =
		(world_T_base() * m_model->base_T_chainBase()).inverse(Eigen::Isometry) * world_T_tip;
	if (auto error = seedError(seed, "inverseKinematics"))
		return *error;
	// An empty seed is replaced by the middle of every joint range, so intoTree always has a full
	// tree vector to fill.
	if (seed.size() == 0)
		seed = m_model->validJointState(RobotModel::Middle).position.measured;
	if (!active->chain)
		return SimpleErrorMessage("RobotInstance::inverseKinematics: The active group is not a chain.", __FILE__, __LINE__);
	if (!active->chainJoints)
		return SimpleErrorMessage("RobotInstance::inverseKinematics: The chain of the active group " + active->group->name() +
				" is not part of the robot's kinematic tree.",
			__FILE__, __LINE__);
	// The solver works on the chain's joints only; the tree's other joints keep the seed.
	auto solution = m_solver->chainIkPos(active->chain, chainBase_T_tip, active->chainJoints->toChain(seed));
	if (!solution)
		return solution;
	return active->chainJoints->intoTree(solution.value(), std::move(seed));
}

// There is no chain requirement: the group solver gets every goal in the chain-base frame together
// with the whole tree seed.
RobotInstance::IkResult RobotInstance::inverseKinematics(
	const std::map<std::string, Eigen::Isometry3d>& world_T_endpoints, Eigen::VectorXd seed) const
{
	const auto active = activeGroupRecord();
	const auto goals = toChainBase(world_T_endpoints, (world_T_base() * m_model->base_T_chainBase()).inverse(Eigen::Isometry));
	if (auto error = seedError(seed, "inverseKinematics"))
		return *error;
	if (seed.size() == 0)
		seed = m_model->validJointState(RobotModel::Middle).position.measured;
	return m_solver->groupIk(active->group, goals, seed);
}

std::optional<ErrorFrontEnd> RobotInstance::inverseKinematicsNear(
	const Eigen::Isometry3d& world_T_tip, Eigen::VectorXd& jointPositions) const
{
	const auto active = activeGroupRecord();
	// The local path runs only for a prepared chain and a vector of the right size. An empty
	// vector goes to inverseKinematics, which seeds from the middle of the joint ranges.
	if (active->kinematics && validJointPosition(jointPositions))
	{
		Eigen::Isometry3d chainBase_T_tip = (world_T_base() * m_model->base_T_chainBase()).inverse(Eigen::Isometry) * world_T_tip;
		chainBase_T_tip.translation() /= millimetresPerMetre;
		// Scratch of this thread, sized by its first solve.
		thread_local ChainKinematics::Workspace workspace;
		if (active->kinematics->solveNear(chainBase_T_tip, jointPositions, workspace, ChainKinematics::Tolerance()))
			return std::nullopt;
	}
	// Reached when the local solve is unavailable or fails; the general solver's error is passed
	// on unchanged.
	auto solution = inverseKinematics(world_T_tip, jointPositions);
	if (!solution)
		return solution.error();
	jointPositions = std::move(solution.value());
	return std::nullopt;
}

// Both solvers get the same budget, so synchronous and asynchronous solves search alike.
void RobotInstance::setInverseKinematicsAttemptBudget(int attempts)
{
	m_solver->setPositionIkAttemptBudget(attempts);
	m_solverAsync->setPositionIkAttemptBudget(attempts);
}

void RobotInstance::inverseKinematicsAsync(
	IkCallback callback, const Eigen::Isometry3d& world_T_effector, const Eigen::VectorXd& seed) const
{
	// W and F are copied in one locked step, so the tip goal never mixes a new base with an old
	// override.
	const auto active = activeGroupRecord();
	Eigen::Isometry3d world_T_base;
	Eigen::Isometry3d flange_T_effector;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		world_T_base = m_world_T_base;
		flange_T_effector = m_flange_T_effector_override.value_or(m_model->flange_T_effector());
	}
	// The chain ends at the model's nominal effector: the user's tool offset is
	// replaced by the nominal one.
	const Eigen::Isometry3d base_T_tip = world_T_base.inverse(Eigen::Isometry) * world_T_effector *
		flange_T_effector.inverse(Eigen::Isometry) * m_model->flange_T_effector();
	// These failures run the callback at once on the calling thread with an empty result; only the
	// presence of seedError's result is used.
	if (!active->chain || !active->chainJoints || seedError(seed, "inverseKinematicsAsync"))
	{
		callback(std::nullopt);
		return;
	}
	// An empty seed leaves chainSeed unset so the worker chooses, while treeBase still gets a full
	// vector for intoTree.
	std::optional<Eigen::VectorXd> chainSeed;
	if (seed.size() != 0)
		chainSeed = active->chainJoints->toChain(seed);
	// Joints beside the chain keep the seed's values, or the middle of their range.
	Eigen::VectorXd treeBase = seed.size() != 0 ? seed : m_model->validJointState(RobotModel::Middle).position.measured;
	m_solverAsync->requestIk(
		active->chain,
		[active, treeBase = std::move(treeBase), callback = std::move(callback)](const RobotSolverAsync::IkResult& solution) {
			if (solution)
				callback(IkResult(active->chainJoints->intoTree(solution.value(), treeBase)));
			else
				callback(std::nullopt);
		},
		base_T_tip, chainSeed);
}

void RobotInstance::inverseKinematicsAsync(
	IkCallback callback, const std::map<std::string, Eigen::Isometry3d>& world_T_endpoints, const Eigen::VectorXd& seed) const
{
	// There is no chain check: any active group is sent to the worker, and the callback always
	// runs there unless the seed size is wrong.
	const auto active = activeGroupRecord();
	const auto goals = toChainBase(world_T_endpoints, (world_T_base() * m_model->base_T_chainBase()).inverse(Eigen::Isometry));
	if (seedError(seed, "inverseKinematicsAsync"))
	{
		callback(std::nullopt);
		return;
	}
	std::optional<Eigen::VectorXd> optionalSeed;
	if (seed.size() != 0)
		optionalSeed = seed;
	m_solverAsync->requestIk(
		active->group,
		[callback = std::move(callback)](const RobotSolverAsync::IkResult& solution) {
			if (solution)
				callback(solution);
			else
				callback(std::nullopt);
		},
		goals, optionalSeed);
}

RobotInstance::IkResult RobotInstance::inverseKinematicsVel(
	const Eigen::Vector3d& linearVelocity, const Eigen::Vector3d& angularVelocity, const Eigen::VectorXd& jointPositions) const
{
	// For a rotation the transpose is the inverse. Only axes change, because the base's
	// translation does not affect a velocity.
	const Eigen::Matrix3d base_R_world = world_T_base().rotation().transpose();
	return m_model->inverseKinematicsVel(base_R_world * linearVelocity, base_R_world * angularVelocity, jointPositions);
}

RobotInstance::IkResult RobotInstance::inverseKinematicsVel(
	const Eigen::Matrix4d& velocity, const Eigen::VectorXd& jointPositions) const
{
	// A change of basis from world to base axes: the rotation is conjugated, so a
	// standstill stays a standstill, and the tool offset does not change the
	// angular velocity of the rigid body it sits on.
	const Eigen::Matrix3d world_R_base = world_T_base().rotation();
	// Starting from the identity keeps the bottom row at 0 0 0 1. Only the rotation block is
	// conjugated; the linear part is just rotated.
	Eigen::Matrix4d inBase = Eigen::Matrix4d::Identity();
	inBase.topLeftCorner<3, 3>() = world_R_base.transpose() * velocity.topLeftCorner<3, 3>() * world_R_base;
	inBase.block<3, 1>(0, 3) = world_R_base.transpose() * velocity.block<3, 1>(0, 3);
	return m_model->inverseKinematicsVel(inBase, jointPositions);
}

RobotInstance::JacobianResult RobotInstance::computeJacobian(const Eigen::VectorXd& jointPositions) const
{
	return m_model->computeJacobian(jointPositions);
}

// The joint vectors are attached first, in full. Samples whose kinematics fail add no pose, and
// their timestamps are not read.
std::shared_ptr<TrackingSequence> RobotInstance::createTrajectory(
	const std::vector<Eigen::VectorXd>& jointVectors, const std::vector<double>& timestamps) const
{
	auto sequence = std::make_shared<TrackingSequence>();
	sequence->components().add(std::make_unique<JointTrajectoryDataComponent>(this, jointVectors));
	const std::string effectorName = m_model->endEffectorName();
	for (size_t n = 0; n < jointVectors.size(); ++n)
	{
		const auto kinematics = forwardKinematics(jointVectors[n]);
		if (!kinematics)
			continue;
		// at throws std::out_of_range when timestamps is shorter than the index of a sample that
		// has kinematics.
		const double timestamp = timestamps.at(n);
		if (const auto base_T_effector = kinematics->base_T_namedLink(effectorName))
			sequence->add(base_T_effector->matrix(), timestamp);
	}
	return sequence;
}

// The base class is configured before the null check. The world pose setter emits only on change,
// while the override setter always emits.
void RobotInstance::configure(const Properties* properties)
{
	Configurable::configure(properties);
	if (!properties)
		return;
	if (const auto world_T_base = readPose(*properties, world_T_BaseKey))
		set_world_T_base(*world_T_base);
	if (const auto flange_T_effector = readPose(*properties, flange_T_EffectorKey))
		set_flange_T_effector_override(*flange_T_effector);
	if (const auto flange_T_usprobe = readPose(*properties, flange_T_USProbeKey))
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_flange_T_usprobe = flange_T_usprobe;
		// A probe without a tool offset puts the effector at the probe.
		if (!m_flange_T_effector_override)
			m_flange_T_effector_override = *flange_T_usprobe * DEFAULT_EFFECTOR_T_USPROBE.inverse(Eigen::Isometry);
	}
	// A missing block leaves the list untouched, and an empty block clears it. Sub-blocks whose
	// names do not start with AttachedObject are skipped.
	if (const Properties* block = properties->subProperties(attachedObjectsKey))
	{
		// The block describes the whole list: reconfiguring must not duplicate it.
		std::vector<AttachedObject> objects;
		for (const Properties* objectBlock : block->allSubProperties())
		{
			if (!String::startsWith(objectBlock->name(), attachedObjectKey))
				continue;
			AttachedObject object;
			// A missing pose means the flange itself, and a missing mesh path keeps the member's
			// default.
			object.flange_T_object = readPose(*objectBlock, flange_T_AttachedObjectKey).value_or(Eigen::Isometry3d::Identity());
			objectBlock->param(attachedObjectMeshPathKey, object.meshPath);
			objects.push_back(std::move(object));
		}
		std::lock_guard<std::mutex> lock(m_mutex);
		m_attachedObjects = std::move(objects);
	}
}

// A snapshot is taken under the lock. World_T_Base is always written, while the override and the
// probe pose are written only when set, so a probe-derived override comes back as
// Flange_T_Effector.
void RobotInstance::configuration(Properties* properties) const
{
	Configurable::configuration(properties);
	if (!properties)
		return;
	Eigen::Isometry3d world_T_base;
	std::optional<Eigen::Isometry3d> flange_T_effector_override;
	std::optional<Eigen::Isometry3d> flange_T_usprobe;
	std::vector<AttachedObject> attachedObjects;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		world_T_base = m_world_T_base;
		flange_T_effector_override = m_flange_T_effector_override;
		flange_T_usprobe = m_flange_T_usprobe;
		attachedObjects = m_attachedObjects;
	}
	properties->setParam(world_T_BaseKey, Eigen::Matrix4d(world_T_base.matrix()));
	if (flange_T_effector_override)
		properties->setParam(flange_T_EffectorKey, Eigen::Matrix4d(flange_T_effector_override->matrix()));
	if (flange_T_usprobe)
		properties->setParam(flange_T_USProbeKey, Eigen::Matrix4d(flange_T_usprobe->matrix()));
	// Written into a block that already holds a list, the new list replaces it.
	properties->removeSubProperties(attachedObjectsKey);
	// The block is written even for an empty list, so configuring from this output clears any
	// attached objects.
	Properties* block = properties->addSubProperties(attachedObjectsKey);
	for (size_t i = 0; i < attachedObjects.size(); ++i)
	{
		Properties* objectBlock = block->addSubProperties(attachedObjectKey + std::to_string(i));
		objectBlock->setParam(flange_T_AttachedObjectKey, Eigen::Matrix4d(attachedObjects[i].flange_T_object.matrix()));
		objectBlock->setParam(attachedObjectMeshPathKey, attachedObjects[i].meshPath);
	}
}

}  // namespace Robotics
}  // namespace Kestrova
