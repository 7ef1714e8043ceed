#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <Eigen/Geometry>

#include "Source/Common/CartesianFrames.h"
#include "Source/Common/JointState.h"
#include "Source/Common/ReferenceFrame.h"
#include "Source/Common/RobotArmCartesianState.h"

namespace Kestrova {
namespace Robotics {

class RobotInstance;

/// One timestamped snapshot of one placed robot: the joint quantities it reports,
/// optionally the flange and effector poses it reports itself, and, on demand,
/// the forward kinematics of the measured joint positions, computed once and kept
/// with the state. Poses in millimetres; timestamps in milliseconds.
///
/// A polymorphic value type, copyable member by member (the kinematics cache
/// included, so a copy never computes them again). Copying through this class
/// yields a plain RobotState, whatever the source's dynamic type.
///
/// Threads: states are shared as std::shared_ptr<const RobotState> between the
/// producing thread, its listeners and the GUI thread. Everything but the cache
/// is only read after construction. m_cacheMutex guards the cache (its storage and
/// whether it is filled) and is held while the cache is filled, so concurrent
/// first queries compute the kinematics once. A producer may refill a state that
/// nobody else holds any more (see RobotStateStream::reusableState); copying into
/// a state of the same shape, the kinematics cache included, then allocates nothing.
class RobotState
{
public:
	/// Copies the joint state and the frames; logs (category "RobotState") a null
	/// instance or a joint count that differs from the model's, and is built anyway.
	RobotState(std::shared_ptr<const RobotInstance> instance, const JointState& jointState,
		const std::optional<CartesianFrames>& cartesianFrames, unsigned long long deviceTimestamp,
		unsigned long long hostTimestamp);
	/// The neutral state of the instance (which must not be null): every joint in
	/// the middle of its range, no frames, both timestamps 0.
	explicit RobotState(const std::shared_ptr<const RobotInstance>& instance);
	/// No frames; both timestamps are the current time since the epoch (UTC).
	RobotState(std::shared_ptr<const RobotInstance> instance, const JointState& jointState);
	RobotState(const RobotState& other);
	/// Reuses this state's storage: vectors and cached link poses of the same sizes
	/// are overwritten in place, and a cache that other lacks is only marked empty.
	RobotState& operator=(const RobotState& other);
	virtual ~RobotState();

	/// Forward kinematics of the measured joint positions through the instance,
	/// computed on the first call and cached; a failure is logged, answered empty
	/// and tried again on the next call.
	virtual std::optional<RobotArmCartesianState> cartesianState() const;

	/// The reported flange pose, else the flange link of the kinematics.
	std::optional<Eigen::Isometry3d> base_T_flange() const;
	/// The effector pose with the instance's flange-to-effector override applied:
	/// a reported effector pose as it stands (drivers report it with the
	/// override), else a reported flange pose followed by the override, else the
	/// kinematics' effector link with the override in place of the nominal transform.
	std::optional<Eigen::Isometry3d> base_T_effector() const;
	/// World is the identity; Base, Flange and Effector are placed by world_T_base;
	/// empty for any other value or when the needed pose is empty.
	std::optional<Eigen::Isometry3d> world_T_refFrame(ReferenceFrame frame) const;
	std::optional<Eigen::Isometry3d> world_T_namedLink(const std::string& linkName) const;

	/// Forgets the cached kinematics, keeping their storage; for a producer that
	/// refills this state (held by nobody else) with new joint positions.
	void clearCachedCartesianState();

	/// Time in milliseconds given by the robot or device.
	unsigned long long deviceTimestamp = 0;
	/// Host time in milliseconds since the Unix epoch (UTC) when the state was made.
	unsigned long long hostTimestamp = 0;
	/// The placed robot the state belongs to; null only in a state built in error.
	std::shared_ptr<const RobotInstance> instance;
	JointState jointState;
	/// Empty when the source reports no poses.
	std::optional<CartesianFrames> cartesianFrames;

private:
	void checkJointCount() const;

	mutable std::mutex m_cacheMutex;
	/// Valid only while m_hasCachedCartesianState; kept when the cache is emptied,
	/// so that refilling it by a copy reuses its vectors and link names.
	mutable RobotArmCartesianState m_cachedCartesianState;
	mutable bool m_hasCachedCartesianState = false;
};

}  // namespace Robotics
}  // namespace Kestrova
