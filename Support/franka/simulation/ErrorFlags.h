#pragma once

#include <array>
#include <cstddef>

#include <franka/errors.h>

namespace franka {
namespace simulation {

/// The error flags the simulated controller raises, by their place among the
/// members of franka::Errors.
enum class ErrorFlag : std::size_t
{
	JointPositionLimitsViolation = 0,
	CartesianPositionLimitsViolation = 1,
	JointVelocityViolation = 3,
	JointReflex = 6,
	CartesianReflex = 7,
	JointPositionMotionGeneratorStartPoseInvalid = 11,
	JointMotionGeneratorPositionLimitsViolation = 12,
	JointMotionGeneratorVelocityLimitsViolation = 13,
	/// The commanded acceleration is beyond the limit.
	JointMotionGeneratorVelocityDiscontinuity = 14,
	/// The commanded jerk is beyond the limit.
	JointMotionGeneratorAccelerationDiscontinuity = 15,
	CartesianPositionMotionGeneratorStartPoseInvalid = 16,
	CartesianMotionGeneratorElbowLimitViolation = 17,
	CartesianMotionGeneratorVelocityLimitsViolation = 18,
	CartesianMotionGeneratorVelocityDiscontinuity = 19,
	CartesianMotionGeneratorAccelerationDiscontinuity = 20,
	CartesianMotionGeneratorElbowSignInconsistent = 21,
	CartesianMotionGeneratorJointPositionLimitsViolation = 23,
	CartesianMotionGeneratorJointVelocityLimitsViolation = 24,
	CartesianMotionGeneratorJointVelocityDiscontinuity = 25,
	CartesianMotionGeneratorJointAccelerationDiscontinuity = 26,
	CartesianPositionMotionGeneratorInvalidFrame = 27,
	ControllerTorqueDiscontinuity = 29,
	CommunicationConstraintsViolation = 31,
	TauJRangeViolation = 34,
};

/// A set of error flags the controller keeps and publishes as franka::Errors.
class ErrorFlags
{
public:
	static constexpr std::size_t count = 41;

	void set(ErrorFlag flag) { m_flags[static_cast<std::size_t>(flag)] = true; }
	void clear() { m_flags.fill(false); }
	bool has(ErrorFlag flag) const { return m_flags[static_cast<std::size_t>(flag)]; }
	bool any() const
	{
		for (bool flag : m_flags)
			if (flag)
				return true;
		return false;
	}
	Errors toErrors() const { return Errors(m_flags); }

private:
	std::array<bool, count> m_flags{};
};

}  // namespace simulation
}  // namespace franka
