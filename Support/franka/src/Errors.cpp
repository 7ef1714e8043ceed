/*
 * Holds the robot's 41 error flags in one bool array and exposes each flag as a named const
 * reference bound to one element of that array. Construction from the array binds the references,
 * and the default, copy and assignment operations all route through the array so the bindings stay
 * on the object's own storage. operator bool reports whether any flag is set. The string
 * conversion, also used by operator<<, lists the names of the set flags in index order.
 */
#include <franka/errors.h>

namespace franka {
namespace {

// Names in the same order as the reference members' indices, so flagNames[i] names errors_[i]. A
// new flag needs both the name here and the binding at the same index, and both 41 sizes raised.
constexpr std::array<const char*, 41> flagNames{
	{"joint_position_limits_violation", "cartesian_position_limits_violation", "self_collision_avoidance_violation",
		"joint_velocity_violation", "cartesian_velocity_violation", "force_control_safety_violation", "joint_reflex",
		"cartesian_reflex", "max_goal_pose_deviation_violation", "max_path_pose_deviation_violation",
		"cartesian_velocity_profile_safety_violation", "joint_position_motion_generator_start_pose_invalid",
		"joint_motion_generator_position_limits_violation", "joint_motion_generator_velocity_limits_violation",
		"joint_motion_generator_velocity_discontinuity", "joint_motion_generator_acceleration_discontinuity",
		"cartesian_position_motion_generator_start_pose_invalid", "cartesian_motion_generator_elbow_limit_violation",
		"cartesian_motion_generator_velocity_limits_violation", "cartesian_motion_generator_velocity_discontinuity",
		"cartesian_motion_generator_acceleration_discontinuity", "cartesian_motion_generator_elbow_sign_inconsistent",
		"cartesian_motion_generator_start_elbow_invalid", "cartesian_motion_generator_joint_position_limits_violation",
		"cartesian_motion_generator_joint_velocity_limits_violation", "cartesian_motion_generator_joint_velocity_discontinuity",
		"cartesian_motion_generator_joint_acceleration_discontinuity", "cartesian_position_motion_generator_invalid_frame",
		"force_controller_desired_force_tolerance_violation", "controller_torque_discontinuity", "start_elbow_sign_inconsistent",
		"communication_constraints_violation", "power_limit_violation", "joint_p2p_insufficient_torque_for_planning",
		"tau_j_range_violation", "instability_detected", "joint_move_in_wrong_direction",
		"cartesian_spline_motion_generator_violation", "joint_via_motion_generator_planning_joint_limit_violation",
		"base_acceleration_initialization_timeout", "base_acceleration_invalid_reading"}};

}  // namespace

// All flags false, so the object converts to false and prints as "[]".
Errors::Errors()
	: Errors(std::array<bool, 41>{})
{}

// Delegating to the array constructor binds the new object's references to its own errors_. A
// member-wise copy would leave them bound to the source object's array.
Errors::Errors(const Errors& other)
	: Errors(other.errors_)
{}

// Taken by value, so self-assignment and temporaries both work. Only the flag values are copied;
// the references already point into this object's errors_ and cannot be rebound.
Errors& Errors::operator=(Errors other)
{
	errors_ = other.errors_;
	return *this;
}

// Every reference member names one element of this object's own array.
Errors::Errors(const std::array<bool, 41>& errors)
	: errors_(errors)
	, joint_position_limits_violation(errors_[0])
	, cartesian_position_limits_violation(errors_[1])
	, self_collision_avoidance_violation(errors_[2])
	, joint_velocity_violation(errors_[3])
	, cartesian_velocity_violation(errors_[4])
	, force_control_safety_violation(errors_[5])
	, joint_reflex(errors_[6])
	, cartesian_reflex(errors_[7])
	, max_goal_pose_deviation_violation(errors_[8])
	, max_path_pose_deviation_violation(errors_[9])
	, cartesian_velocity_profile_safety_violation(errors_[10])
	, joint_position_motion_generator_start_pose_invalid(errors_[11])
	, joint_motion_generator_position_limits_violation(errors_[12])
	, joint_motion_generator_velocity_limits_violation(errors_[13])
	, joint_motion_generator_velocity_discontinuity(errors_[14])
	, joint_motion_generator_acceleration_discontinuity(errors_[15])
	, cartesian_position_motion_generator_start_pose_invalid(errors_[16])
	, cartesian_motion_generator_elbow_limit_violation(errors_[17])
	, cartesian_motion_generator_velocity_limits_violation(errors_[18])
	, cartesian_motion_generator_velocity_discontinuity(errors_[19])
	, cartesian_motion_generator_acceleration_discontinuity(errors_[20])
	, cartesian_motion_generator_elbow_sign_inconsistent(errors_[21])
	, cartesian_motion_generator_start_elbow_invalid(errors_[22])
	, cartesian_motion_generator_joint_position_limits_violation(errors_[23])
	, cartesian_motion_generator_joint_velocity_limits_violation(errors_[24])
	, cartesian_motion_generator_joint_velocity_discontinuity(errors_[25])
	, cartesian_motion_generator_joint_acceleration_discontinuity(errors_[26])
	, cartesian_position_motion_generator_invalid_frame(errors_[27])
	, force_controller_desired_force_tolerance_violation(errors_[28])
	, controller_torque_discontinuity(errors_[29])
	, start_elbow_sign_inconsistent(errors_[30])
	, communication_constraints_violation(errors_[31])
	, power_limit_violation(errors_[32])
	, joint_p2p_insufficient_torque_for_planning(errors_[33])
	, tau_j_range_violation(errors_[34])
	, instability_detected(errors_[35])
	, joint_move_in_wrong_direction(errors_[36])
	, cartesian_spline_motion_generator_violation(errors_[37])
	, joint_via_motion_generator_planning_joint_limit_violation(errors_[38])
	, base_acceleration_initialization_timeout(errors_[39])
	, base_acceleration_invalid_reading(errors_[40])
{}

Errors::operator bool() const noexcept
{
	// True on the first set flag; false only when all 41 are clear.
	for (bool flag : errors_)
		if (flag)
			return true;
	return false;
}

Errors::operator std::string() const
{
	// For example, flags 0 and 6 set give "[joint_position_limits_violation, joint_reflex]".
	std::string text = "[";
	bool first = true;
	for (std::size_t i = 0; i < errors_.size(); ++i)
	{
		if (!errors_[i])
			continue;
		// The separator goes before every name except the first one written, so there is no
		// trailing comma.
		if (!first)
			text += ", ";
		text += flagNames[i];
		first = false;
	}
	return text + "]";
}

std::ostream& operator<<(std::ostream& ostream, const Errors& errors)
{
	// Writes the same bracketed list as the string conversion.
	return ostream << static_cast<std::string>(errors);
}

}  // namespace franka
