#include <franka/errors.h>

namespace franka {

const char* Errors::name(Kind kind)
{
	switch (kind)
	{
		case jointPositionLimitsViolation: return "joint_position_limits_violation";
		case jointVelocityLimitsViolation: return "joint_velocity_violation";
		case jointAccelerationLimitsViolation: return "joint_motion_generator_acceleration_discontinuity";
		case jointJerkLimitsViolation: return "joint_motion_generator_jerk_discontinuity";
		case jointTorqueLimitsViolation: return "joint_torque_limits_violation";
		case jointTorqueRateLimitsViolation: return "controller_torque_discontinuity";
		case motionStartInvalid: return "start_elbow_sign_inconsistent_or_motion_start_invalid";
		case cartesianPoseInvalid: return "cartesian_motion_generator_invalid_frame";
		case cartesianPoseUnreachable: return "cartesian_reflex_unreachable";
		case collisionReflex: return "joint_reflex";
		case communicationConstraintsViolation: return "communication_constraints_violation";
		case externalReflex: return "external_reflex";
		case kindCount: break;
	}
	return "unknown_error";
}

Errors::operator std::string() const
{
	std::string text = "[";
	bool first = true;
	for (std::size_t i = 0; i < kindCount; ++i)
	{
		if (!flags[i])
			continue;
		if (!first)
			text += ", ";
		text += name(static_cast<Kind>(i));
		first = false;
	}
	return text + "]";
}

}  // namespace franka
