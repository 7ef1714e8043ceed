#pragma once

#include <franka/control_types.h>
#include <franka/robot_state.h>

namespace franka {

/// What the client sent in one control cycle: the command of the kind in use,
/// the other kinds hold zeros (an identity pose).
struct RobotCommand
{
	JointPositions joint_positions;
	JointVelocities joint_velocities;
	CartesianPose cartesian_pose;
	CartesianVelocities cartesian_velocities;
	Torques torques;
};

/// One cycle of a control loop: the state received and the command answered.
struct Record
{
	RobotState state;
	RobotCommand command;
};

}  // namespace franka
