/*
 * Implements the KDL backend's operations. A tree-wide FK solver built in the constructor serves
 * segmentFk, treeFk and group IK's base pose. Chain operations go through getChainSolvers, which
 * builds one ChainSolverSet per chain bounds on first use and caches it; each solver in the set is
 * created lazily on its own first call. The tree FK path scales prismatic joints and poses between
 * millimetres and metres, and chainIkPos scales its target. KDL failures are turned into error
 * results, and most of them are logged through kdlFailure.
 */
#include "Source/Model/RobotSolverKDLImpl.h"

#include <stdexcept>

#include <kdl/jacobian.hpp>

#include "Host/Core/Log.h"
#include "Source/Common/Common.h"
#include "Source/Common/ErrorKDL.h"
#include "Source/Common/ErrorTracIK.h"
#include "Source/Common/SimpleErrorMessage.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotTreeKDL.h"
#include "Support/kdl_conversions/KdlConversions.h"

namespace Kestrova {
namespace Robotics {
namespace {

constexpr double millimetresPerMetre = 1000.0;
/// m/s².
constexpr double standardGravity = 9.81;
// TRAC-IK: a time budget of 10 ms per solve, first solution wins.
constexpr double positionIkMaxTime = 0.01;
constexpr double positionIkEpsilon = 1e-5;
constexpr double velocityIkEpsilon = 1e-4;
constexpr int velocityIkMaxIterations = 150;
// A chain with fewer joints cannot reach every orientation: it may miss by this much per axis.
constexpr unsigned int jointsForFullPose = 6;
constexpr double shortChainAngularTolerance = 0.01;

std::string describe(const ChainBounds& chain)
{
	return chain.first + " -> " + chain.second;
}

SimpleErrorMessage invalidChain(const ChainBounds& chain)
{
	return SimpleErrorMessage("RobotSolverKDL: Invalid chain in tree: " + describe(chain), __FILE__, __LINE__);
}

}  // namespace

// Walks the tree's active joints once in tree-vector order. It records which joints are prismatic,
// each joint's index by segment name (used by group IK) and each lower limit (the default group
// seed). The length of m_treeLowerLimits is the tree-vector length that group IK checks.
RobotSolverKDL::Impl::Impl(const RobotTreeKDL* tree)
	: m_tree(tree)
	, m_treeFk(std::make_unique<KDL::TreeFkSolverPos_recursive>(tree->tree()))
{
	const auto joints = tree->getSegments().joints(true);
	m_treeLowerLimits.resize(static_cast<Eigen::Index>(joints.size()));
	for (size_t i = 0; i < joints.size(); ++i)
	{
		const bool prismatic = joints[i]->type() == RobotJoint::Type::Prismatic;
		m_treeJointIsPrismatic.push_back(prismatic);
		if (prismatic)
			m_prismaticTreeIndices.push_back(static_cast<int>(i));
		m_treeIndexOfSegment.emplace(joints[i]->segment(), static_cast<int>(i));
		m_treeLowerLimits(static_cast<Eigen::Index>(i)) = joints[i]->limits().first;
	}
}

RobotSolverKDL::Impl::~Impl() = default;

// Logs the KDL code's message only when the category accepts errors, then returns a fresh ErrorKDL
// with the same code.
ErrorFrontEnd RobotSolverKDL::Impl::kdlFailure(int code, const std::string& text, const std::string& logCategory)
{
	const ErrorKDL error(code);
	if (Log::isAccepted(Log::Error, logCategory))
		Log::log(Log::Error, logCategory, text + error.message(), "", -1);
	return ErrorFrontEnd(std::make_unique<ErrorKDL>(code));
}

// Returns null when the bounds name no chain of the robot or no KDL chain can be extracted, and
// logs that under its own category. Cached lookups follow the same lock, build, then insert order
// as the group cache.
RobotSolverKDL::Impl::ChainSolverSet* RobotSolverKDL::Impl::getChainSolvers(const ChainBounds& bounds)
{
	{
		std::lock_guard<std::mutex> lock(m_chainCacheMutex);
		auto cached = m_chainCache.find(bounds);
		if (cached != m_chainCache.end())
			return cached->second.get();
	}

	static const char* const logCategory = "RobotSolverKDL::initChainSolvers";
	const auto robotChain = m_tree->getChain(bounds);
	// The KDL chain is only asked for when the robot chain exists.
	const auto kdlChain = robotChain ? m_tree->getKDLChain(bounds.first, bounds.second) : std::nullopt;
	if (!robotChain || !kdlChain)
	{
		if (Log::isAccepted(Log::Error, logCategory))
			Log::log(Log::Error, logCategory, "Invalid chain in tree", "", -1);
		return nullptr;
	}

	auto set = std::make_unique<ChainSolverSet>();
	const auto joints = (*robotChain)->joints(true);
	set->activeJoints = static_cast<unsigned int>(joints.size());
	set->lower.resize(set->activeJoints);
	set->upper.resize(set->activeJoints);
	for (unsigned int i = 0; i < set->activeJoints; ++i)
	{
		// Limits come from the tree by joint name. Prismatic ones are scaled to metres, so
		// -200..200 mm becomes -0.2..0.2.
		auto [lower, upper] = m_tree->jointLimits(joints[i]->name());
		if (joints[i]->type() == RobotJoint::Type::Prismatic)
		{
			lower /= millimetresPerMetre;
			upper /= millimetresPerMetre;
		}
		set->lower(i) = lower;
		set->upper(i) = upper;
	}
	set->chain = *kdlChain;
	try
	{
		// When ChainKinematics throws std::runtime_error, prepared stays null and chainFkPos falls
		// back to KDL's recursive FK solver.
		set->prepared = std::make_unique<const ChainKinematics>(set->chain, m_tree->getSegments().joints(true));
	}
	catch (const std::runtime_error&)
	{
		// A segment that does not move about a fixed axis: KDL's solver serves.
	}

	std::lock_guard<std::mutex> lock(m_chainCacheMutex);
	// A set another thread inserted meanwhile wins; ours is dropped.
	return m_chainCache.emplace(bounds, std::move(set)).first->second.get();
}

// Each lazy getter is only called with its solver's mutex held, so two threads cannot both create
// the same solver.
TRAC_IK::TRAC_IK& RobotSolverKDL::Impl::ChainSolverSet::positionIkSolver()
{
	if (!positionIk)
		positionIk =
			std::make_unique<TRAC_IK::TRAC_IK>(chain, lower, upper, positionIkMaxTime, positionIkEpsilon, TRAC_IK::Speed);
	return *positionIk;
}

KDL::ChainIkSolverVel_wdls& RobotSolverKDL::Impl::ChainSolverSet::velocityIkSolver()
{
	if (!velocityIk)
		velocityIk = std::make_unique<KDL::ChainIkSolverVel_wdls>(chain, velocityIkEpsilon, velocityIkMaxIterations);
	return *velocityIk;
}

KDL::ChainFkSolverPos_recursive& RobotSolverKDL::Impl::ChainSolverSet::fkSolver()
{
	if (!fk)
		fk = std::make_unique<KDL::ChainFkSolverPos_recursive>(chain);
	return *fk;
}

KDL::ChainJntToJacSolver& RobotSolverKDL::Impl::ChainSolverSet::jacobianSolver()
{
	if (!jacobian)
		jacobian = std::make_unique<KDL::ChainJntToJacSolver>(chain);
	return *jacobian;
}

KDL::ChainDynParam& RobotSolverKDL::Impl::ChainSolverSet::dynamicsSolver()
{
	// Gravity points along -z of the chain's base at 9.81 m/s².
	if (!dynamics)
		dynamics = std::make_unique<KDL::ChainDynParam>(chain, KDL::Vector(0.0, 0.0, -standardGravity));
	return *dynamics;
}

// Converts only the prismatic entries. For example, q = (0.5, 200) with the second joint prismatic
// gives (0.5, 0.2). Indices past a short q are skipped, and segmentFkKdl's size check rejects that
// vector later.
KDL::JntArray RobotSolverKDL::Impl::treeJointArray(const Eigen::VectorXd& q) const
{
	Eigen::VectorXd metres = q;
	for (int index : m_prismaticTreeIndices)
	{
		if (index < metres.size())
			metres(index) /= millimetresPerMetre;
	}
	KDL::JntArray array;
	vectorToJointArray(metres, array);
	return array;
}

PoseResult RobotSolverKDL::Impl::segmentFkKdl(const std::string& segment, const KDL::JntArray& q)
{
	static const std::string text = "FK failed with error: ";
	static const std::string logCategory = "RobotSolverKDL::segmentFk";
	// Checked here because KDL releases its size checks in optimised builds.
	if (q.rows() != m_tree->tree().getNrOfJoints())
		return Utils::makeUnexpected(kdlFailure(KDL::SolverI::E_SIZE_MISMATCH, text, logCategory));

	KDL::Frame frame;
	int code;
	{
		// One tree FK solver serves every thread, so each solve holds this lock.
		std::lock_guard<std::mutex> lock(m_treeFkMutex);
		code = m_treeFk->JntToCart(q, frame, segment);
	}
	if (code < 0)
		return Utils::makeUnexpected(kdlFailure(code, text, logCategory));

	Eigen::Isometry3d pose;
	eigen_kdl_conversions::transformKDLToEigen(frame, pose);
	// Back to millimetres. For example, a KDL translation of (0.25, 0, 1.1) becomes (250, 0,
	// 1100).
	pose.translation() *= millimetresPerMetre;
	return pose;
}

PoseResult RobotSolverKDL::Impl::segmentFk(const std::string& segment, const Eigen::VectorXd& q)
{
	return segmentFkKdl(segment, treeJointArray(q));
}

PosesResult RobotSolverKDL::Impl::treeFk(const Eigen::VectorXd& q)
{
	const KDL::JntArray array = treeJointArray(q);
	std::map<std::string, Eigen::Isometry3d> poses;
	for (const auto& entry : m_tree->getSegments())
	{
		// The joint array is converted once for all segments, and the first segment that fails
		// aborts the whole result.
		auto pose = segmentFkKdl(entry.first, array);
		if (!pose)
			return Utils::makeUnexpected(std::move(pose).error());
		poses.emplace(entry.first, pose.value());
	}
	return poses;
}

Utils::Expected<RobotSolverKDL::Impl::ChainCall, ErrorFrontEnd> RobotSolverKDL::Impl::prepareChainCall(
	const ChainBounds& chain, const Eigen::VectorXd& q, const std::string& text, const std::string& logCategory)
{
	ChainSolverSet* set = getChainSolvers(chain);
	if (!set)
		return invalidChain(chain);
	// The joint count must match the chain's KDL joint count. q is copied into the array as given,
	// with no unit scaling.
	if (q.size() != static_cast<Eigen::Index>(set->chain.getNrOfJoints()))
		return Utils::makeUnexpected(kdlFailure(KDL::SolverI::E_SIZE_MISMATCH, text, logCategory));
	ChainCall call{set, KDL::JntArray()};
	vectorToJointArray(q, call.joints);
	return call;
}

PoseResult RobotSolverKDL::Impl::chainFkPos(const ChainBounds& chain, const Eigen::VectorXd& q, int segmentNumber)
{
	static const std::string text = "FK failed with error: ";
	static const std::string logCategory = "RobotSolverKDL::chainFkPos";
	// The prepared chain: no joint array to fill, no solver lock.
	if (ChainSolverSet* set = getChainSolvers(chain); set && set->prepared)
	{
		// Unlike the KDL path, the prepared path needs neither a joint array nor a solver lock.
		if (q.size() != set->prepared->jointCount())
			return Utils::makeUnexpected(kdlFailure(KDL::SolverI::E_SIZE_MISMATCH, text, logCategory));
		// A negative segmentNumber means the whole chain. For example, -1 on a chain of 7 segments
		// asks for the pose after all 7.
		const size_t count = segmentNumber < 0 ? set->prepared->segmentCount() : static_cast<size_t>(segmentNumber);
		Eigen::Isometry3d pose;
		if (!set->prepared->segmentPose(q, ChainKinematics::Input::Chain, count, pose))
			return Utils::makeUnexpected(kdlFailure(KDL::SolverI::E_OUT_OF_RANGE, text, logCategory));
		return pose;
	}
	auto prepared = prepareChainCall(chain, q, text, logCategory);
	if (!prepared)
		return Utils::makeUnexpected(std::move(prepared).error());
	ChainSolverSet* set = prepared.value().set;
	const KDL::JntArray& joints = prepared.value().joints;
	KDL::Frame frame;
	int code;
	{
		std::lock_guard<std::mutex> lock(set->fkMutex);
		// Same segmentNumber meaning as above, passed to KDL. The pose is returned without unit
		// scaling.
		code = set->fkSolver().JntToCart(joints, frame, segmentNumber);
	}
	if (code < 0)
		return Utils::makeUnexpected(kdlFailure(code, text, logCategory));
	Eigen::Isometry3d pose;
	eigen_kdl_conversions::transformKDLToEigen(frame, pose);
	return pose;
}

JointsResult RobotSolverKDL::Impl::chainIkPos(const ChainBounds& chain, const Eigen::Isometry3d& target,
	const std::optional<Eigen::VectorXd>& seed, const std::optional<Twist6d>& tolerances)
{
	ChainSolverSet* set = getChainSolvers(chain);
	if (!set)
		return invalidChain(chain);
	// The seed length must equal the number of active joints. Without a seed, the solve starts
	// from the chain's lower limits.
	if (seed && seed->size() != static_cast<Eigen::Index>(set->activeJoints))
	{
		return SimpleErrorMessage("RobotSolverKDL: The seed has " + std::to_string(seed->size()) + " values but the chain " +
				describe(chain) + " has " + std::to_string(set->activeJoints) + " active joints",
			__FILE__, __LINE__);
	}

	KDL::JntArray start = set->lower;
	if (seed)
		vectorToJointArray(*seed, start);

	Eigen::Isometry3d targetMetres = target;
	targetMetres.translation() /= millimetresPerMetre;
	KDL::Frame kdlTarget;
	eigen_kdl_conversions::transformEigenToKDL(targetMetres, kdlTarget);

	// Zero bounds ask for an exact pose. Without given tolerances, a 4-joint chain gets 0.01 on
	// each rotation axis while its position stays exact.
	KDL::Twist bounds = KDL::Twist::Zero();
	if (tolerances)
		eigen_kdl_conversions::twistEigenToKDL(*tolerances, bounds);
	else if (set->activeJoints < jointsForFullPose)
		bounds.rot = KDL::Vector(shortChainAngularTolerance, shortChainAngularTolerance, shortChainAngularTolerance);

	KDL::JntArray solution(set->activeJoints);
	int code;
	{
		std::lock_guard<std::mutex> lock(set->positionIkMutex);
		TRAC_IK::TRAC_IK& solver = set->positionIkSolver();
		// The budget is read and set at each solve, under the solver's lock, because one TRAC-IK
		// object serves every caller of this chain.
		solver.setAttemptBudget(positionIkAttempts.load());
		code = solver.CartToJnt(start, kdlTarget, solution, bounds);
	}
	// TRAC-IK failures become ErrorTracIK results and, unlike kdlFailure, are not logged.
	if (code < 0)
		return Utils::makeUnexpected(ErrorFrontEnd(std::make_unique<ErrorTracIK>(code)));

	Eigen::VectorXd result;
	jointArrayToVector(solution, result);
	return result;
}

JointsResult RobotSolverKDL::Impl::chainIkVel(const ChainBounds& chain, const Twist6d& twist, const Eigen::VectorXd& q)
{
	static const std::string text = "IK Vel failed with error: ";
	static const std::string logCategory = "RobotSolverKDL::chainIkVel";
	auto prepared = prepareChainCall(chain, q, text, logCategory);
	if (!prepared)
		return Utils::makeUnexpected(std::move(prepared).error());
	ChainSolverSet* set = prepared.value().set;
	const KDL::JntArray& joints = prepared.value().joints;
	KDL::Twist kdlTwist;
	eigen_kdl_conversions::twistEigenToKDL(twist, kdlTwist);
	// One joint velocity per chain joint, sized from the prepared joint array.
	KDL::JntArray velocities(joints.rows());
	int code;
	{
		std::lock_guard<std::mutex> lock(set->velocityIkMutex);
		code = set->velocityIkSolver().CartToJnt(joints, kdlTwist, velocities);
	}
	// A positive code is a degraded but usable solution.
	if (code < 0)
		return Utils::makeUnexpected(kdlFailure(code, text, logCategory));
	Eigen::VectorXd result;
	jointArrayToVector(velocities, result);
	return result;
}

JacobianResult RobotSolverKDL::Impl::chainJac(const ChainBounds& chain, const Eigen::VectorXd& q)
{
	static const std::string text = "Jacobian computation failed with error: ";
	static const std::string logCategory = "RobotSolverKDL::chainJac";
	auto prepared = prepareChainCall(chain, q, text, logCategory);
	if (!prepared)
		return Utils::makeUnexpected(std::move(prepared).error());
	ChainSolverSet* set = prepared.value().set;
	const KDL::JntArray& joints = prepared.value().joints;
	KDL::Jacobian jacobian(joints.rows());
	int code;
	{
		std::lock_guard<std::mutex> lock(set->jacobianMutex);
		// -1 asks KDL for the Jacobian of the full chain, up to its tip. Any nonzero code, not
		// only a negative one, counts as a failure below.
		code = set->jacobianSolver().JntToJac(joints, jacobian, -1);
	}
	if (code != 0)
		return Utils::makeUnexpected(kdlFailure(code, text, logCategory));
	// Copies KDL's 6 rows (linear x, y, z, then angular x, y, z) column by column into the Eigen
	// matrix.
	Jacobian6Xd result(6, jacobian.columns());
	for (unsigned int column = 0; column < jacobian.columns(); ++column)
	{
		for (unsigned int row = 0; row < 6; ++row)
			result(row, column) = jacobian(row, column);
	}
	return result;
}

JointsResult RobotSolverKDL::Impl::chainCoriolis(const ChainBounds& chain, const Eigen::VectorXd& q, const Eigen::VectorXd& qdot)
{
	static const std::string text = "Coriolis forces computation failed with error: ";
	static const std::string logCategory = "RobotSolverKDL::chainCoriolis";
	auto prepared = prepareChainCall(chain, q, text, logCategory);
	if (!prepared)
		return Utils::makeUnexpected(std::move(prepared).error());
	// Checked here because KDL releases its size checks in optimised builds.
	if (qdot.size() != q.size())
		return Utils::makeUnexpected(kdlFailure(KDL::SolverI::E_SIZE_MISMATCH, text, logCategory));
	ChainSolverSet* set = prepared.value().set;
	const KDL::JntArray& joints = prepared.value().joints;
	KDL::JntArray velocities;
	jointQuantityToKDLArray(qdot, velocities);
	KDL::JntArray torques(joints.rows());
	int code;
	{
		std::lock_guard<std::mutex> lock(set->dynamicsMutex);
		// Coriolis and gravity share one ChainDynParam and therefore one mutex.
		code = set->dynamicsSolver().JntToCoriolis(joints, velocities, torques);
	}
	if (code != 0)
		return Utils::makeUnexpected(kdlFailure(code, text, logCategory));
	Eigen::VectorXd result;
	jointArrayToVector(torques, result);
	return result;
}

JointsResult RobotSolverKDL::Impl::chainGravity(const ChainBounds& chain, const Eigen::VectorXd& q)
{
	static const std::string text = "Gravity term computation failed with error: ";
	static const std::string logCategory = "RobotSolverKDL::chainGravity";
	auto prepared = prepareChainCall(chain, q, text, logCategory);
	if (!prepared)
		return Utils::makeUnexpected(std::move(prepared).error());
	ChainSolverSet* set = prepared.value().set;
	const KDL::JntArray& joints = prepared.value().joints;
	KDL::JntArray torques(joints.rows());
	int code;
	{
		std::lock_guard<std::mutex> lock(set->dynamicsMutex);
		// Gravity torques at q alone, from the same dynamics solver as the Coriolis term; nonzero
		// codes are failures.
		code = set->dynamicsSolver().JntToGravity(joints, torques);
	}
	if (code != 0)
		return Utils::makeUnexpected(kdlFailure(code, text, logCategory));
	Eigen::VectorXd result;
	jointArrayToVector(torques, result);
	return result;
}

}  // namespace Robotics
}  // namespace Kestrova
