#pragma once

#include <array>

namespace franka {

/// The robot's own controller that follows position, velocity and pose commands.
enum class ControllerMode
{
	kJointImpedance,
	kCartesianImpedance
};

/// Whether the control loop must run with real-time scheduling.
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
struct Torques : Finishable
{
	Torques() = default;
	explicit Torques(const std::array<double, 7>& torques) noexcept
		: tau_J(torques)
	{}
	std::array<double, 7> tau_J{};
};

/// Joint positions, rad.
struct JointPositions : Finishable
{
	JointPositions() = default;
	explicit JointPositions(const std::array<double, 7>& positions) noexcept
		: q(positions)
	{}
	std::array<double, 7> q{};
};

/// Joint velocities, rad/s.
struct JointVelocities : Finishable
{
	JointVelocities() = default;
	explicit JointVelocities(const std::array<double, 7>& velocities) noexcept
		: dq(velocities)
	{}
	std::array<double, 7> dq{};
};

/// Pose of the end effector in the base frame: 4x4 homogeneous transform in
/// column-major order, metres. The robot checks that it is a rigid transform.
struct CartesianPose : Finishable
{
	CartesianPose() = default;
	explicit CartesianPose(const std::array<double, 16>& pose) noexcept
		: O_T_EE(pose)
	{}
	std::array<double, 16> O_T_EE{};
};

/// Marks a command as the last one of its control loop.
template <typename Command>
Command MotionFinished(Command command) noexcept
{
	command.motion_finished = true;
	return command;
}

}  // namespace franka
