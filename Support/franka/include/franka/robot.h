#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <franka/control_types.h>
#include <franka/duration.h>
#include <franka/model.h>
#include <franka/robot_state.h>

namespace franka {

/// Cut-off frequency of the command low-pass filter that control() uses by default, Hz.
constexpr double kDefaultCutoffFrequency = 100.0;
/// A cut-off frequency at or above this value switches the filter off.
constexpr double kMaxCutoffFrequency = 1000.0;

/// A connection to one Panda controller, reached by its address.
///
/// Control loops: control() calls the callback once per robot cycle (1 ms) on
/// the calling thread with the newest state and the time since the previous
/// call (0 at the first call), sends the command it returns, and returns once a
/// command marked motion_finished has been executed. A reflex, a violated limit,
/// stop() or a user stop ends the loop with ControlException; a lost connection
/// with NetworkException; an exception from the callback ends the loop (the robot
/// holds its position) and is passed on.
///
/// Real-time: with RealtimeConfig::kEnforce every control() first gives its
/// thread the highest SCHED_FIFO priority and checks that the kernel has
/// real-time support (/sys/kernel/realtime reads 1); when either fails it throws
/// RealtimeException, saying why, before any command is sent. With kIgnore it
/// tries the priority and goes on either way. The thread's scheduling is
/// restored when control() returns.
///
/// Each command is first low-pass filtered against the last commanded value
/// when cutoff_frequency is below kMaxCutoffFrequency (std::invalid_argument
/// for a cut-off that is not a positive number), then, with limit_rate, limited
/// to the robot's velocity, acceleration and jerk (torques: torque rate) a
/// little below its own limits. A command beyond the robot's limits makes it
/// stop with a reflex. Joint and pose commands must start where the robot is,
/// at rest.
///
/// Threads: one thread at a time may read or control through one Robot (a
/// second gets InvalidOperationException); stop() may be called from any other
/// thread at any time. The settings (collision behaviour, impedance, load, end
/// effector, error recovery) are refused with CommandException while a control
/// loop of any client runs.
class Robot
{
public:
	/// Connects; NetworkException when no controller answers at the address.
	/// The last log_size cycles of a control loop are kept for ControlException::log.
	explicit Robot(
		const std::string& franka_address, RealtimeConfig realtime_config = RealtimeConfig::kEnforce, std::size_t log_size = 50);
	Robot(Robot&& other) noexcept;
	Robot& operator=(Robot&& other) noexcept;
	/// Closes the connection.
	~Robot() noexcept;

	/// Waits for the next state (at most about 1 ms while connected).
	RobotState readOnce();
	/// Calls the callback with every state the robot sends until it returns false.
	void read(std::function<bool(const RobotState&)> read_callback);

	void control(std::function<Torques(const RobotState&, franka::Duration)> control_callback, bool limit_rate = true,
		double cutoff_frequency = kDefaultCutoffFrequency);
	void control(std::function<JointPositions(const RobotState&, franka::Duration)> motion_generator_callback,
		ControllerMode controller_mode = ControllerMode::kJointImpedance, bool limit_rate = true,
		double cutoff_frequency = kDefaultCutoffFrequency);
	void control(std::function<JointVelocities(const RobotState&, franka::Duration)> motion_generator_callback,
		ControllerMode controller_mode = ControllerMode::kJointImpedance, bool limit_rate = true,
		double cutoff_frequency = kDefaultCutoffFrequency);
	void control(std::function<CartesianPose(const RobotState&, franka::Duration)> motion_generator_callback,
		ControllerMode controller_mode = ControllerMode::kJointImpedance, bool limit_rate = true,
		double cutoff_frequency = kDefaultCutoffFrequency);

	/// Contact thresholds (Nm per joint, N and Nm per Cartesian component) above
	/// which the robot stops with a reflex: separate ones while accelerating and nominal ones.
	void setCollisionBehavior(const std::array<double, 7>& lower_torque_thresholds_acceleration,
		const std::array<double, 7>& upper_torque_thresholds_acceleration,
		const std::array<double, 7>& lower_torque_thresholds_nominal,
		const std::array<double, 7>& upper_torque_thresholds_nominal,
		const std::array<double, 6>& lower_force_thresholds_acceleration,
		const std::array<double, 6>& upper_force_thresholds_acceleration,
		const std::array<double, 6>& lower_force_thresholds_nominal, const std::array<double, 6>& upper_force_thresholds_nominal);
	/// The same thresholds for accelerating and nominal phases.
	void setCollisionBehavior(const std::array<double, 7>& lower_torque_thresholds,
		const std::array<double, 7>& upper_torque_thresholds, const std::array<double, 6>& lower_force_thresholds,
		const std::array<double, 6>& upper_force_thresholds);
	/// Stiffness of the robot's joint impedance controller, Nm/rad.
	void setJointImpedance(const std::array<double, 7>& K_theta);
	/// Stiffness of the robot's Cartesian impedance controller: N/m (x, y, z), then Nm/rad.
	void setCartesianImpedance(const std::array<double, 6>& K_x);
	/// Payload on the flange: kg, centre of mass in the flange frame (m), inertia (kg·m², column-major).
	void setLoad(double load_mass, const std::array<double, 3>& F_x_Cload, const std::array<double, 9>& load_inertia);
	/// End effector in the nominal end-effector frame (column-major, m).
	void setEE(const std::array<double, 16>& NE_T_EE);
	/// Clears a reflex or error and returns the robot to idle; CommandException when that fails.
	void automaticErrorRecovery();
	/// Ends a control loop running on another thread (it throws ControlException); nothing otherwise.
	void stop();

	/// The robot's dynamics model; ModelException when it cannot be loaded.
	Model loadModel();

	Robot(const Robot&) = delete;
	Robot& operator=(const Robot&) = delete;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace franka
