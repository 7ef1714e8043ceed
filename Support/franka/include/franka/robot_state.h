#pragma once

#include <array>

#include <franka/duration.h>
#include <franka/errors.h>

namespace franka {

/// What the robot is doing.
enum class RobotMode
{
	kOther,
	kIdle,
	kMove,
	kGuiding,
	kReflex,
	kUserStopped,
	kAutomaticErrorRecovery
};

/// One state the robot sends every millisecond. Lengths in metres, angles in
/// radians, torques in Nm; poses are 4x4 homogeneous transforms in column-major
/// order. A default-constructed state holds zeros everywhere (no identity poses).
struct RobotState
{
	/// Measured pose of the end effector in the base frame.
	std::array<double, 16> O_T_EE{};
	/// Last desired end-effector pose of motion generation, base frame.
	std::array<double, 16> O_T_EE_d{};
	/// Last commanded end-effector pose of motion generation, base frame.
	std::array<double, 16> O_T_EE_c{};
	/// Last commanded end-effector velocity and acceleration, base frame: linear
	/// (m/s, m/s²), then angular (rad/s, rad/s²).
	std::array<double, 6> O_dP_EE_c{};
	std::array<double, 6> O_ddP_EE_c{};
	/// Last commanded elbow: joint 3 position (rad) and joint 4 sign; its velocity and acceleration.
	std::array<double, 2> elbow_c{};
	std::array<double, 2> delbow_c{};
	std::array<double, 2> ddelbow_c{};
	/// End effector in the flange frame: F_T_NE · NE_T_EE.
	std::array<double, 16> F_T_EE{};
	/// Nominal end effector (as configured on the robot) in the flange frame.
	std::array<double, 16> F_T_NE{};
	/// End effector in the nominal end-effector frame (set with Robot::setEE).
	std::array<double, 16> NE_T_EE{};

	/// Payload set with Robot::setLoad: mass (kg), centre of mass in the flange
	/// frame (m), inertia about the centre of mass (kg·m², column-major).
	double m_load = 0.0;
	std::array<double, 3> F_x_Cload{};
	std::array<double, 9> I_load{};

	/// Measured and desired joint positions and velocities.
	std::array<double, 7> q{};
	std::array<double, 7> q_d{};
	std::array<double, 7> dq{};
	std::array<double, 7> dq_d{};
	/// Desired joint accelerations.
	std::array<double, 7> ddq_d{};
	/// Measured joint torques (gravity included) and desired torques without gravity.
	std::array<double, 7> tau_J{};
	std::array<double, 7> tau_J_d{};
	/// External torques acting on the joints, as the robot estimates them.
	std::array<double, 7> tau_ext_hat_filtered{};

	/// Errors now, and the errors that ended the last motion.
	Errors current_errors{};
	Errors last_motion_errors{};

	RobotMode robot_mode = RobotMode::kOther;
	/// Time since the robot controller started.
	Duration time{};
};

}  // namespace franka
