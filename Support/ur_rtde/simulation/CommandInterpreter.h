#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Support/ur_rtde/ControlProgram.h"
#include "Support/ur_rtde/simulation/ControllerState.h"

namespace ur_rtde {
namespace simulation {

/// Runs our resident control program (resources/control_program.script) the way
/// the controller would, natively: a program text from the script port that
/// identifies itself as that program starts it (after the arm has come to rest,
/// when another program was moving it); every tick it takes the next command
/// from the input registers, carries it out on the arm and confirms it in the
/// output registers, where it also reports alive, steady, moving, force mode and
/// teach mode. Any other program is refused with a line in the controller's log.
///
/// Threads: every member is called with the state's mutex held.
class CommandInterpreter
{
public:
	explicit CommandInterpreter(ControllerState& state);

	/// A complete program from the script port.
	void onProgram(const std::string& text);
	/// One tick of the controller: a program waiting for the arm to rest starts,
	/// the running one takes its next command.
	void tick();
	/// The running program stops; force and teach mode end with it.
	void endProgram();
	/// A safety stop: the arm halts, the program ends, a waiting one is dropped.
	void protectiveStop();

	bool programRunning() const { return m_program.has_value(); }
	bool forceModeActive() const { return m_program && m_program->force; }
	bool teachModeActive() const { return m_program && m_program->teach; }

private:
	using Arguments = std::array<double, 18>;

	struct ResidentProgram
	{
		int base = 0;
		int32_t token = 0;
		int32_t doneSequence = -1;
		bool force = false;
		bool teach = false;
		/// A command waiting for the arm to stand still (a stop, or a move
		/// replacing a running one), with its sequence number and result.
		std::optional<std::pair<int32_t, int32_t>> pendingAck;
		std::optional<std::pair<int32_t, Arguments>> pendingMove;
	};

	void startProgram(const ControlProgramIdentity& identity);
	void runCommand(int32_t sequence, int32_t command, const Arguments& values);
	void reportStatus();
	Arguments arguments(int base) const;
	void acknowledge(int32_t sequence, int32_t result);
	void startMove(int32_t command, const Arguments& values);

	ControllerState& m_state;
	std::optional<ResidentProgram> m_program;
	/// A newly sent control program, started once the arm stands still.
	std::optional<ControlProgramIdentity> m_pendingProgram;
};

}  // namespace simulation
}  // namespace ur_rtde
