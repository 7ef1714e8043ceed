/*
 * Builds and queries snapshots of one placed robot. The constructors copy the joint state and
 * frames and log a joint count that disagrees with the model. Copies carry the forward-kinematics
 * cache along under its mutex. Pose queries prefer poses the driver reported, and otherwise use
 * kinematics computed once per state. World poses come from base poses placed by the instance's
 * world_T_base.
 */
#include "Source/Runtime/RobotState.h"

#include "Host/Core/DateTime.h"
#include "Host/Core/Log.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {
namespace {

const std::string logCategory = "RobotState";

void logError(const std::string& text)
{
	if (Log::isAccepted(Log::Error, logCategory))
		Log::log(Log::Error, logCategory, text);
}

// A null instance yields a default JointState here; the delegating constructor then logs the null
// instance through checkJointCount.
JointState neutralJointState(const std::shared_ptr<const RobotInstance>& instance)
{
	return instance ? instance->model()->validJointState(RobotModel::Middle) : JointState{};
}

}  // namespace

RobotState::RobotState(std::shared_ptr<const RobotInstance> instance, const JointState& jointState,
	const std::optional<CartesianFrames>& cartesianFrames, unsigned long long deviceTimestamp, unsigned long long hostTimestamp)
	: deviceTimestamp(deviceTimestamp)
	, hostTimestamp(hostTimestamp)
	, instance(std::move(instance))
	, jointState(jointState)
	, cartesianFrames(cartesianFrames)
{
	checkJointCount();
}

RobotState::RobotState(const std::shared_ptr<const RobotInstance>& instance)
	: RobotState(instance, neutralJointState(instance), std::nullopt, 0, 0)
{}

// The clock is read twice, so the two timestamps can differ when it ticks between the calls.
RobotState::RobotState(std::shared_ptr<const RobotInstance> instance, const JointState& jointState)
	: RobotState(std::move(instance), jointState, std::nullopt, DateTime::currentMillisecondsSinceEpochUtc(),
		  DateTime::currentMillisecondsSinceEpochUtc())
{}

RobotState::RobotState(const RobotState& other)
	: deviceTimestamp(other.deviceTimestamp)
	, hostTimestamp(other.hostTimestamp)
	, instance(other.instance)
	, jointState(other.jointState)
	, cartesianFrames(other.cartesianFrames)
{
	// Only the source's mutex is taken, because this state is still being built and no other
	// thread can reach it yet.
	std::lock_guard<std::mutex> lock(other.m_cacheMutex);
	if (other.m_hasCachedCartesianState)
	{
		m_cachedCartesianState = other.m_cachedCartesianState;
		m_hasCachedCartesianState = true;
	}
}

RobotState& RobotState::operator=(const RobotState& other)
{
	// Self-assignment must return early, since the scoped_lock below would otherwise lock the same
	// non-recursive mutex twice.
	if (this == &other)
		return *this;
	deviceTimestamp = other.deviceTimestamp;
	hostTimestamp = other.hostTimestamp;
	instance = other.instance;
	jointState = other.jointState;
	cartesianFrames = other.cartesianFrames;
	// Both locks at once, so that the cache is copied straight into this state's
	// storage; std::scoped_lock takes them without deadlock when two states are
	// assigned to each other on two threads.
	std::scoped_lock lock(m_cacheMutex, other.m_cacheMutex);
	// When the source has a cache, its vectors are assigned into this state's storage, so equal
	// sizes allocate nothing.
	if (other.m_hasCachedCartesianState)
		m_cachedCartesianState = other.m_cachedCartesianState;
	m_hasCachedCartesianState = other.m_hasCachedCartesianState;
	return *this;
}

RobotState::~RobotState() = default;

void RobotState::checkJointCount() const
{
	if (!instance)
	{
		logError("Null robot model passed to the constructor!");
		return;
	}
	// Only measured positions are compared. For example, a 6-joint model given 7 positions logs
	// "Number of joints 7 does not agree with robot model (6)".
	const auto stateCount = static_cast<unsigned long long>(jointState.position.measured.size());
	const auto modelCount = static_cast<unsigned long long>(instance->model()->numberOfJoints());
	if (stateCount != modelCount)
		logError("Number of joints " + std::to_string(stateCount) + " does not agree with robot model (" +
			std::to_string(modelCount) + ")");
}

std::optional<RobotArmCartesianState> RobotState::cartesianState() const
{
	if (!instance)
	{
		logError("Missing robot model, can't compute forward kinematics");
		return std::nullopt;
	}
	// Held during the computation, so that readers on several threads compute once.
	std::lock_guard<std::mutex> lock(m_cacheMutex);
	// A filled cache is returned as a copy while the lock is held, so no caller sees it half
	// written.
	if (m_hasCachedCartesianState)
		return m_cachedCartesianState;
	auto computed = instance->forwardKinematics(jointState.position.measured);
	if (!computed)
	{
		logError("Computing the forward kinematics failed");
		return std::nullopt;
	}
	m_cachedCartesianState = std::move(*computed);
	m_hasCachedCartesianState = true;
	return m_cachedCartesianState;
}

void RobotState::clearCachedCartesianState()
{
	std::lock_guard<std::mutex> lock(m_cacheMutex);
	m_hasCachedCartesianState = false;
}

std::optional<Eigen::Isometry3d> RobotState::base_T_flange() const
{
	// A reported flange pose wins over kinematics and needs no instance.
	if (cartesianFrames && cartesianFrames->flange)
		return cartesianFrames->flange->measured;
	const auto kinematics = cartesianState();
	if (!kinematics)
		return std::nullopt;
	// The instance is non-null here, because cartesianState answers empty without one.
	const auto flangeName = instance->model()->flangeName();
	if (!flangeName)
		return std::nullopt;
	return kinematics->base_T_namedLink(*flangeName);
}

std::optional<Eigen::Isometry3d> RobotState::base_T_effector() const
{
	if (!instance)
		return std::nullopt;
	// A driver reports the effector it works with: the flange followed by the
	// override when one is set, else by the model's nominal effector. It is taken
	// as it stands; applying the override to it again would offset it twice.
	if (cartesianFrames && cartesianFrames->effector)
		return cartesianFrames->effector->measured;
	const auto flange_T_effector_override = instance->flange_T_effector_override();
	// A computed effector link is the model's nominal one; the override replaces
	// the nominal flange-to-effector transform.
	const auto applyOverride = [&](const Eigen::Isometry3d& base_T_nominalEffector) -> Eigen::Isometry3d {
		if (!flange_T_effector_override)
			return base_T_nominalEffector;
		// The nominal flange-to-effector N is undone and the override O put in its place. For
		// example, base_T_flange·N becomes base_T_flange·N·N⁻¹·O = base_T_flange·O.
		return base_T_nominalEffector * instance->model()->flange_T_effector().inverse(Eigen::Isometry) *
			*flange_T_effector_override;
	};
	if (cartesianFrames && cartesianFrames->flange)
		return cartesianFrames->flange->measured * flange_T_effector_override.value_or(Eigen::Isometry3d::Identity());
	const auto kinematics = cartesianState();
	if (!kinematics)
		return std::nullopt;
	// Unlike the flange name, the effector name is not optional, so a model always names an
	// effector link to look up.
	const auto base_T_effector = kinematics->base_T_namedLink(instance->model()->endEffectorName());
	if (!base_T_effector)
		return std::nullopt;
	return applyOverride(*base_T_effector);
}

std::optional<Eigen::Isometry3d> RobotState::world_T_refFrame(ReferenceFrame frame) const
{
	// World is answered before the null-instance check, so even a state without an instance yields
	// the identity.
	if (frame == ReferenceFrame::World)
		return Eigen::Isometry3d::Identity();
	if (!instance)
		return std::nullopt;
	switch (frame)
	{
		case ReferenceFrame::Base: return instance->world_T_base();
		case ReferenceFrame::Flange:
			if (const auto base_T_flange = this->base_T_flange())
				return instance->world_T_base() * *base_T_flange;
			return std::nullopt;
		case ReferenceFrame::Effector:
			if (const auto base_T_effector = this->base_T_effector())
				return instance->world_T_base() * *base_T_effector;
			return std::nullopt;
		// Any other frame value gives an empty result instead of a guessed pose.
		default: return std::nullopt;
	}
}

std::optional<Eigen::Isometry3d> RobotState::world_T_namedLink(const std::string& linkName) const
{
	const auto kinematics = cartesianState();
	if (!kinematics)
		return std::nullopt;
	const auto base_T_link = kinematics->base_T_namedLink(linkName);
	if (!base_T_link)
		return std::nullopt;
	// The instance is non-null here, because cartesianState would have answered empty without one.
	return instance->world_T_base() * *base_T_link;
}

}  // namespace Robotics
}  // namespace Kestrova
