#pragma once

#include <cstdint>

namespace ur_rtde {

/// The register protocol between RTDEControlInterface and its resident control
/// program (resources/control_program.script). All offsets count from the
/// register base, 24: the script manual keeps registers 0 to 23 for fieldbus
/// adapters and PLCs (EtherNet/IP, PROFINET, MODBUS), which may hold them, and
/// 24 to 47 for external RTDE clients. The client writes all inputs in one data
/// package, so the program always sees a command together with its arguments.
namespace ControlProtocol {

/// Marks a program text as the resident control program of this protocol version.
constexpr const char* marker = "# kestrova-control-protocol 1";

/// Integer inputs (input_int_register_<base + offset>).
constexpr int inSequence = 0;  ///< increases with every command
constexpr int inCommand = 1;  ///< a Command
constexpr int inToken = 2;  ///< the session token of the program meant
constexpr int inSelection = 3;  ///< force-mode selection, bit i for axis i
constexpr int inForceType = 4;  ///< force-mode type
constexpr int intInputCount = 5;

/// Double inputs (input_double_register_<base + offset>): the command's
/// arguments. Moves: 6 targets, speed, acceleration. Stops: deceleration. Force
/// mode: task frame (6), wrench (6), limits (6).
constexpr int doubleInputCount = 18;
constexpr int argSpeed = 6;
constexpr int argAcceleration = 7;
constexpr int argWrench = 6;
constexpr int argLimits = 12;

/// Integer outputs (output_int_register_<base + offset>).
constexpr int outAcknowledged = 0;  ///< sequence number of the last command done
constexpr int outStatus = 1;  ///< StatusBit set
constexpr int outToken = 2;  ///< the running program's session token
constexpr int outResult = 3;  ///< Result of the last command
constexpr int intOutputCount = 4;

enum Command : int32_t
{
	Noop = 0,
	MoveJ = 1,
	MoveL = 2,
	StopJ = 3,
	StopL = 4,
	ForceMode = 5,
	EndForceMode = 6,
	TeachMode = 7,
	EndTeachMode = 8,
	Exit = 9
};

enum StatusBit : int32_t
{
	Alive = 1,
	/// The controller's is_steady(): at rest for 500 ms, never in force or teach mode.
	Steady = 2,
	MotionRunning = 4,
	ForceModeActive = 8,
	TeachModeActive = 16
};

enum Result : int32_t
{
	Ok = 1,
	/// Not possible now (a move in teach mode, teach mode while moving).
	Refused = -1,
	/// An unknown command.
	Invalid = -2
};

/// The first register of the block.
constexpr int registerBase = 24;

}  // namespace ControlProtocol
}  // namespace ur_rtde
