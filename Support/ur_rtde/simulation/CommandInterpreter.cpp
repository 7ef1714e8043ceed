/*
 * Runs the resident control program's register protocol against the simulated state. onProgram
 * checks the control mode, the robot and safety modes and the program's identity. It then starts
 * the program at once, or parks it in m_pendingProgram while the arm stops. Each tick reads one
 * new command from the input registers, runs it and writes the result and the acknowledged
 * sequence at base plus the protocol offsets. Commands that have to wait for the arm to stand
 * still are held in pendingAck and confirmed on a later tick.
 */
#include "Support/ur_rtde/simulation/CommandInterpreter.h"

#include <algorithm>

#include "Support/ur_rtde/ControlProtocol.h"

namespace ur_rtde {
namespace simulation {

namespace P = ControlProtocol;

CommandInterpreter::CommandInterpreter(ControllerState& state)
	: m_state(state)
{}

void CommandInterpreter::onProgram(const std::string& text)
{
	if (!m_state.remoteControl)
	{
		m_state.log.add("C210: program ignored, the robot is in Local control");
		return;
	}
	if (m_state.robotMode != 7 || isStopMode(m_state.safetyMode))
	{
		m_state.log.add("program not started: robot mode " + std::to_string(m_state.robotMode) + ", safety mode " +
			std::to_string(m_state.safetyMode));
		return;
	}
	const auto identity = identifyControlProgram(text);
	// The program is refused when its text has no identity, or when its register block from
	// registerBase to registerBase plus doubleInputCount would not fit within the state's register
	// count.
	if (!identity || identity->registerBase < 0 || identity->registerBase + P::doubleInputCount > ControllerState::registerCount)
	{
		m_state.log.add("runtime error: program not supported by the simulator");
		return;
	}
	// A new program replaces the running one: the arm is brought to rest first.
	endProgram();
	if (m_state.arm.isMoving())
	{
		m_state.arm.stop(4.0);
		m_pendingProgram = identity;
	}
	else
		startProgram(*identity);
}

void CommandInterpreter::startProgram(const ControlProgramIdentity& identity)
{
	ResidentProgram started;
	started.base = identity.registerBase;
	started.token = identity.sessionToken;
	m_program = started;
	// The token echoes the session, and -1 as the acknowledged value matches the initial
	// doneSequence of -1, so no sequence counts as confirmed yet.
	m_state.outInt[static_cast<size_t>(started.base + P::outToken)] = started.token;
	m_state.outInt[static_cast<size_t>(started.base + P::outAcknowledged)] = -1;
}

void CommandInterpreter::endProgram()
{
	if (!m_program)
		return;
	// A status of 0 clears every flag that reportStatus sets.
	m_state.outInt[static_cast<size_t>(m_program->base + P::outStatus)] = 0;
	m_program.reset();
}

void CommandInterpreter::protectiveStop()
{
	m_state.safetyMode = 3;
	m_state.arm.halt();
	endProgram();
	m_pendingProgram.reset();
}

void CommandInterpreter::tick()
{
	// Starts a program that onProgram deferred because the arm was still slowing down.
	if (m_pendingProgram && !m_state.arm.isMoving())
	{
		startProgram(*m_pendingProgram);
		m_pendingProgram.reset();
	}
	if (!m_program)
		return;
	ResidentProgram& running = *m_program;
	const auto reg = [&](int offset) { return static_cast<size_t>(running.base + offset); };
	// While a command is waiting, no new command is read. The deferred move starts and its
	// confirmation is written on the same tick that the arm comes to rest.
	if (running.pendingAck)
	{
		if (!m_state.arm.isMoving())
		{
			if (running.pendingMove)
				startMove(running.pendingMove->first, running.pendingMove->second);
			running.pendingMove.reset();
			acknowledge(running.pendingAck->first, running.pendingAck->second);
			running.pendingAck.reset();
		}
	}
	else if (m_state.inInt[reg(P::inToken)] == running.token && m_state.inInt[reg(P::inSequence)] != running.doneSequence)
	{
		// Reached only for a command that carries this session's token and a sequence not yet
		// confirmed; with doneSequence at 4, sequence 5 runs once and is then ignored until the
		// input changes.
		const int32_t sequence = m_state.inInt[reg(P::inSequence)];
		const int32_t command = m_state.inInt[reg(P::inCommand)];
		const Arguments values = arguments(running.base);
		m_state.recordExecuted({command, values, m_state.inInt[reg(P::inSelection)], m_state.inInt[reg(P::inForceType)]});
		runCommand(sequence, command, values);
		// Exit ends the program inside runCommand, which leaves no status to report.
		if (!m_program)
			return;
	}
	reportStatus();
}

void CommandInterpreter::runCommand(int32_t sequence, int32_t command, const Arguments& values)
{
	ResidentProgram& running = *m_program;
	SimulatedArm& arm = m_state.arm;
	switch (command)
	{
		case P::Noop: acknowledge(sequence, P::Ok); break;
		case P::MoveJ:
		case P::MoveL:
			if (running.teach)
				acknowledge(sequence, P::Refused);
			else if (arm.isMoving())
			{
				// The replacing move waits until the arm has stopped; both the move and its Ok are
				// deferred to tick.
				arm.stop(2.0);
				running.pendingMove = std::make_pair(command, values);
				running.pendingAck = std::make_pair(sequence, int32_t{P::Ok});
			}
			else
			{
				startMove(command, values);
				acknowledge(sequence, P::Ok);
			}
			break;
		case P::StopJ:
		case P::StopL:
			// The first argument goes to the arm as its stop parameter, and Ok is confirmed only
			// once the arm is at rest.
			arm.stop(values[0]);
			running.pendingAck = std::make_pair(sequence, int32_t{P::Ok});
			break;
		case P::ForceMode:
			running.force = true;
			acknowledge(sequence, P::Ok);
			break;
		case P::EndForceMode:
			running.force = false;
			acknowledge(sequence, P::Ok);
			break;
		case P::TeachMode:
			if (arm.isMoving())
				acknowledge(sequence, P::Refused);
			else
			{
				running.teach = true;
				acknowledge(sequence, P::Ok);
			}
			break;
		case P::EndTeachMode:
			running.teach = false;
			acknowledge(sequence, P::Ok);
			break;
		case P::Exit:
			acknowledge(sequence, P::Ok);
			arm.stop(2.0);
			endProgram();
			break;
		default: acknowledge(sequence, P::Invalid); break;
	}
}

void CommandInterpreter::reportStatus()
{
	const ResidentProgram& running = *m_program;
	const SimulatedArm& arm = m_state.arm;
	// Steady needs the arm at rest with a restTime of at least 0.5, and neither force mode nor
	// teach mode active; at a restTime of 0.3, for example, the status holds only Alive.
	const bool steady = !arm.isMoving() && arm.restTime() >= 0.5 && !running.force && !running.teach;
	int32_t status = P::Alive;
	if (steady)
		status |= P::Steady;
	if (arm.isMoving())
		status |= P::MotionRunning;
	if (running.force)
		status |= P::ForceModeActive;
	if (running.teach)
		status |= P::TeachModeActive;
	m_state.outInt[static_cast<size_t>(running.base + P::outStatus)] = status;
}

CommandInterpreter::Arguments CommandInterpreter::arguments(int base) const
{
	Arguments values{};
	for (size_t i = 0; i < values.size(); ++i)
		values[i] = m_state.inDouble[static_cast<size_t>(base) + i];
	return values;
}

void CommandInterpreter::acknowledge(int32_t sequence, int32_t result)
{
	// Recording doneSequence keeps the same command from running again on the next tick.
	m_program->doneSequence = sequence;
	m_state.outInt[static_cast<size_t>(m_program->base + P::outResult)] = result;
	m_state.outInt[static_cast<size_t>(m_program->base + P::outAcknowledged)] = sequence;
}

void CommandInterpreter::startMove(int32_t command, const Arguments& values)
{
	// MoveJ reads the first six arguments as joint targets and MoveL reads them as a pose; both
	// take speed and acceleration from their protocol argument slots.
	if (command == P::MoveJ)
	{
		JointVector target;
		for (int i = 0; i < 6; ++i)
			target[i] = values[static_cast<size_t>(i)];
		m_state.arm.startJointMove(target, values[P::argSpeed], values[P::argAcceleration]);
	}
	else
	{
		std::array<double, 6> pose{};
		std::copy(values.begin(), values.begin() + 6, pose.begin());
		m_state.arm.startLinearMove(poseToTransform(pose), values[P::argSpeed], values[P::argAcceleration]);
	}
}

}  // namespace simulation
}  // namespace ur_rtde
