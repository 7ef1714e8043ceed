/*
 * Runs the simulated controller's cycles. beginSession opens a loop only when the robot is idle,
 * free of errors and at rest, and hands it the faults a test armed. step advances robot time,
 * clears errors once recovery runs out, lets stepSession follow, carry on without, or reject the
 * client's command, and then publishes a new state generation. A loop ends by a reflex, by
 * endLoopAndHold or by a finished command; each end is recorded in a ring of four records that
 * endOf searches. A command counts as on time only when it answers the newest generation.
 */
#include "Support/franka/simulation/ControllerState.h"

#include <franka/exception.h>

namespace franka {
namespace simulation {

ControllerState::ControllerState(const SimulatedArm::Vector7d& joints, const Eigen::Isometry3d& F_T_NE)
	: arm(joints, F_T_NE)
{
	// Every collision threshold starts at 100. stepSession compares the external torque against
	// upperTorqueNominal, so by default a joint must be pushed beyond 100 before a reflex.
	collision.lowerTorqueAcceleration.fill(100.0);
	collision.upperTorqueAcceleration.fill(100.0);
	collision.lowerTorqueNominal.fill(100.0);
	collision.upperTorqueNominal.fill(100.0);
	collision.lowerForceAcceleration.fill(100.0);
	collision.upperForceAcceleration.fill(100.0);
	collision.lowerForceNominal.fill(100.0);
	collision.upperForceNominal.fill(100.0);
	// This first publish raises generation from 0 to 1, so a state exists before any loop starts.
	publish();
}

std::uint64_t ControllerState::beginSession(CommandKind kind, std::optional<ControllerMode> controllerMode)
{
	if (session)
		throw ControlException("The robot refused the motion: another control loop is running");
	if (mode != RobotMode::kIdle || currentErrors.any())
		throw ControlException("The robot refused the motion: it is not idle");
	if (!arm.atRest())
		throw ControlException("The robot refused the motion: it is not at rest");
	Session started;
	// Ids start at 1, so an unused record, whose session is 0, never matches a real loop.
	started.id = m_nextSession++;
	started.kind = kind;
	started.reflexAtCall = armedReflexCall;
	started.lateAtTick = armedLateTick;
	// Armed faults are used up by this one loop. The next loop runs without them unless a test
	// arms them again.
	armedReflexCall.reset();
	armedLateTick.reset();
	session = started;
	mode = RobotMode::kMove;
	lastMotionErrors.clear();
	// The arm's commanded values restart at its present joints, so the first command is judged
	// against where the arm is.
	arm.beginMotion(kind);
	if (controllerMode)
		lastControllerMode = controllerMode;
	++controlLoops;
	return started.id;
}

const ControllerState::Ended* ControllerState::endOf(std::uint64_t sessionId) const
{
	for (const Ended& record : m_ended)
		if (record.session == sessionId)
			return &record;
	return nullptr;
}

void ControllerState::endSession(Outcome outcome, const std::string& reason)
{
	if (!session)
		return;
	// When all four records are used, the oldest is overwritten: the fifth ended loop goes into
	// slot 0, and endOf no longer finds the first.
	m_ended[m_nextEnded] = Ended{session->id, outcome, reason};
	m_nextEnded = (m_nextEnded + 1) % m_ended.size();
	session.reset();
}

void ControllerState::reflex(ErrorFlag flag)
{
	currentErrors.set(flag);
	// The whole set is copied, so the published state shows the errors that stopped this motion.
	lastMotionErrors = currentErrors;
	mode = RobotMode::kReflex;
	arm.holdStill();
	endSession(
		Outcome::Failed, "The robot stopped the motion with a reflex: " + static_cast<std::string>(currentErrors.toErrors()));
}

void ControllerState::endLoopAndHold(RobotMode newMode, const std::string& reason)
{
	arm.holdStill();
	mode = newMode;
	endSession(Outcome::Failed, reason);
}

bool ControllerState::awaitsAnswer() const
{
	// The robot waits only when four things hold: a loop has been stepped at least once, the
	// newest state has not been answered, no pending command carries the current generation, and
	// less than patience has passed since publishing. After that, step runs on, and the answer
	// will count as late.
	return session && session->ticks > 0 && !m_newestAnswered && !(session->pending && session->pending->answers == generation) &&
		std::chrono::steady_clock::now() - m_publishedAt < patience;
}

void ControllerState::step()
{
	// A loop's robot waits a little for the answer to the state it sent last.
	if (awaitsAnswer())
		return;
	++cycles;
	++m_timeMs;
	// The countdown runs only while it is nonzero. The cycle on which it reaches zero clears every
	// error and returns the robot to idle.
	if (recoveryTicksLeft > 0 && --recoveryTicksLeft == 0)
	{
		currentErrors.clear();
		mode = RobotMode::kIdle;
	}
	bool send = true;
	if (session)
		send = stepSession();
	else
		arm.holdStill();
	if (send)
		publish();
}

bool ControllerState::stepSession()
{
	Session& running = *session;
	// tick takes the count before the increment, so a loop's first cycle is tick 0, the value
	// lateAtTick is compared against.
	const std::uint64_t tick = running.ticks++;
	std::optional<ErrorFlag> violation;
	bool finished = false;
	if (running.pending && running.pending->answers == generation)
	{
		const Command command = *running.pending;
		running.pending.reset();
		running.missedInRow = 0;
		m_newestAnswered = true;
		// An armed reflex fires on the first command whose call index reaches it, before that
		// command is followed.
		if (running.reflexAtCall && command.callIndex >= *running.reflexAtCall)
			violation = ErrorFlag::JointReflex;
		else
		{
			violation = follow(running, command);
			finished = command.finished;
		}
	}
	else
	{
		// Nothing, or an answer to a state older than the last one: too late.
		// A late last command is still executed, so that the motion ends where
		// the client asked; any other late command is dropped.
		if (running.pending && running.pending->finished)
		{
			const Command command = *running.pending;
			violation = follow(running, command);
			finished = true;
		}
		running.pending.reset();
		if (running.commandSeen)
		{
			++missed;
			// Missed cycles count only after the first command has arrived. Any on-time command
			// resets the run, and more than maximumMissedCommands in a row raises a reflex.
			if (++running.missedInRow > SimulatedPanda::maximumMissedCommands)
				violation = ErrorFlag::CommunicationConstraintsViolation;
		}
		if (!violation && !finished)
			arm.continueWithoutCommand(running.kind);
	}
	// In torque mode the arm is integrated on every cycle, with or without a command, using the
	// held torque. A finishing torque command skips integration.
	if (!violation && running.kind == CommandKind::Torques && !finished)
		violation = arm.integrateTorques();
	if (!violation && arm.pushedBeyond(collision.upperTorqueNominal))
		violation = ErrorFlag::JointReflex;
	if (violation)
		reflex(*violation);
	else if (finished)
	{
		arm.holdStill();
		mode = RobotMode::kIdle;
		endSession(Outcome::Finished, "");
	}
	else if (running.lateAtTick && *running.lateAtTick == tick)
		return false;
	return true;
}

std::optional<ErrorFlag> ControllerState::follow(Session& running, const Command& command)
{
	// first is true only for the loop's first followed command; the arm then reports any violation
	// as an invalid start pose.
	const bool first = !running.commandSeen;
	running.commandSeen = true;
	return arm.follow(running.kind, command, first);
}

void ControllerState::publish()
{
	RobotState& state = published;
	arm.writeState(state);
	state.current_errors = currentErrors.toErrors();
	state.last_motion_errors = lastMotionErrors.toErrors();
	state.robot_mode = mode;
	state.time = Duration(m_timeMs);
	// Each publish raises generation, which commands answer by. m_newestAnswered is reset, so
	// awaitsAnswer waits again.
	++generation;
	m_publishedAt = std::chrono::steady_clock::now();
	m_newestAnswered = false;
}

}  // namespace simulation
}  // namespace franka
