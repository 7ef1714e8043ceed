#pragma once

#include <array>
#include <initializer_list>

namespace franka {

/// The robot's own controller that follows position, velocity and pose commands.
enum class ControllerMode
{
	kJointImpedance,
	kCartesianImpedance
};

/// Whether a control loop must run with real-time scheduling (kEnforce) or may
/// run without it (kIgnore).
enum class RealtimeConfig
{
	kEnforce,
	kIgnore
};

/// Every command ends the control loop once the robot has executed it when
/// motion_finished is set.
struct Finishable
{
	bool motion_finished = false;
};

/// Joint torques without gravity (the robot compensates gravity itself), Nm.
/// Built from seven values; the initializer list throws std::invalid_argument
/// when it holds another number of values.
class Torques : public Finishable
{
public:
	explicit Torques(const std::array<double, 7>& torques) noexcept;
	explicit Torques(std::initializer_list<double> torques);

	std::array<double, 7> tau_J{};
};

/// Joint positions, rad.
class JointPositions : public Finishable
{
public:
	explicit JointPositions(const std::array<double, 7>& joint_positions) noexcept;
	explicit JointPositions(std::initializer_list<double> joint_positions);

	std::array<double, 7> q{};
};

/// Joint velocities, rad/s.
class JointVelocities : public Finishable
{
public:
	explicit JointVelocities(const std::array<double, 7>& joint_velocities) noexcept;
	explicit JointVelocities(std::initializer_list<double> joint_velocities);

	std::array<double, 7> dq{};
};

/// Pose of the end effector in the base frame: 4x4 homogeneous transform in
/// column-major order, metres. The robot checks that it is a rigid transform.
/// The elbow, when given, is the position of joint 3 (rad) and the sign of
/// joint 4 (-1 or +1); without it the robot chooses the elbow itself.
class CartesianPose : public Finishable
{
public:
	explicit CartesianPose(const std::array<double, 16>& cartesian_pose) noexcept;
	CartesianPose(const std::array<double, 16>& cartesian_pose, const std::array<double, 2>& elbow) noexcept;
	explicit CartesianPose(std::initializer_list<double> cartesian_pose);
	CartesianPose(std::initializer_list<double> cartesian_pose, std::initializer_list<double> elbow);

	/// Whether the command carries an elbow (its sign is -1 or +1).
	bool hasElbow() const noexcept;

	std::array<double, 16> O_T_EE{};
	std::array<double, 2> elbow{};
};

/// Velocity of the end effector in the base frame: linear (m/s), then angular
/// (rad/s); the elbow as for CartesianPose, as velocities.
class CartesianVelocities : public Finishable
{
public:
	explicit CartesianVelocities(const std::array<double, 6>& cartesian_velocities) noexcept;
	CartesianVelocities(const std::array<double, 6>& cartesian_velocities, const std::array<double, 2>& elbow) noexcept;
	explicit CartesianVelocities(std::initializer_list<double> cartesian_velocities);
	CartesianVelocities(std::initializer_list<double> cartesian_velocities, std::initializer_list<double> elbow);

	bool hasElbow() const noexcept;

	std::array<double, 6> O_dP_EE{};
	std::array<double, 2> elbow{};
};

/// Marks a command as the last one of its control loop.
template <typename Command>
Command MotionFinished(Command command) noexcept
{
	command.motion_finished = true;
	return command;
}

}  // namespace franka
