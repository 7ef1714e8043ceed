#pragma once

#include <array>

#include <franka/robot_state.h>

namespace franka {

/// What the client sent in one control cycle; the fields of the command kind in
/// use are filled, the others are zero.
struct RobotCommand
{
	std::array<double, 7> q_c{};
	std::array<double, 7> dq_c{};
	std::array<double, 16> O_T_EE_c{};
	std::array<double, 7> tau_J_d{};
	bool motion_finished = false;
};

/// One cycle of a control loop: the state received and the command answered.
struct Record
{
	RobotState state;
	RobotCommand command;
};

}  // namespace franka
