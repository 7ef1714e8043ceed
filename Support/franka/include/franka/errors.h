#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace franka {

/// The error conditions the robot reports in a state. Each kind is one flag;
/// a state whose flags are all clear converts to false.
struct Errors
{
	enum Kind : std::size_t
	{
		/// A commanded joint position outside the joint's range.
		jointPositionLimitsViolation,
		/// A commanded joint velocity above the joint's limit.
		jointVelocityLimitsViolation,
		jointAccelerationLimitsViolation,
		jointJerkLimitsViolation,
		/// A commanded torque above the joint's limit.
		jointTorqueLimitsViolation,
		/// A commanded torque that changed faster than the robot allows.
		jointTorqueRateLimitsViolation,
		/// A motion that did not start at the robot's state, or started while the robot moved.
		motionStartInvalid,
		/// A commanded pose that is not a rigid transform.
		cartesianPoseInvalid,
		/// A commanded pose the arm cannot reach from where it is.
		cartesianPoseUnreachable,
		/// An external torque above the collision threshold.
		collisionReflex,
		/// Too many control cycles without a command from the client.
		communicationConstraintsViolation,
		/// A reflex triggered on request (simulation).
		externalReflex,
		kindCount
	};

	std::array<bool, kindCount> flags{};

	bool operator[](Kind kind) const { return flags[kind]; }
	void set(Kind kind) { flags[kind] = true; }
	void clear() { flags.fill(false); }

	/// True when any flag is set.
	explicit operator bool() const
	{
		for (bool flag : flags)
			if (flag)
				return true;
		return false;
	}
	/// The set flags' names, comma separated.
	explicit operator std::string() const;

	static const char* name(Kind kind);
};

}  // namespace franka
