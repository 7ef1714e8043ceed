#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <franka/robot_state.h>

#include "Support/franka/simulation/ErrorFlags.h"
#include "Support/franka/simulation/SimulatedArm.h"
#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/src/RealtimeScheduling.h"

namespace franka {
namespace simulation {

/// What the simulated controller knows besides its arm's motion: its mode and
/// errors, the control loop that runs and how the last few ended, the link to
/// its clients, the faults a test armed, its settings and counters, and the
/// state it published last. step() is one cycle of robot time.
///
/// Used under SimulatedPanda's lock only.
struct ControllerState
{
	using CommandKind = SimulatedPanda::CommandKind;
	using Command = SimulatedPanda::Command;
	using Outcome = SimulatedPanda::Outcome;

	/// The control loop of one client.
	struct Session
	{
		std::uint64_t id = 0;
		CommandKind kind = CommandKind::JointPositions;
		/// Cycles stepped since the loop began.
		std::uint64_t ticks = 0;
		std::optional<Command> pending;
		bool commandSeen = false;
		std::uint64_t missedInRow = 0;
		std::optional<std::uint64_t> reflexAtCall;
		std::optional<std::uint64_t> lateAtTick;
	};
	struct Ended
	{
		std::uint64_t session = 0;
		Outcome outcome = Outcome::Running;
		std::string reason;
	};

	/// The arm at rest at the given joints, with the nominal end effector F_T_NE;
	/// its first state is published.
	ControllerState(const SimulatedArm::Vector7d& joints, const Eigen::Isometry3d& F_T_NE);

	/// Starts a control loop; ControlException when the robot is not idle and at
	/// rest, or another loop runs. Returns the loop's identity.
	std::uint64_t beginSession(CommandKind kind, std::optional<ControllerMode> controllerMode);
	/// How the loop ended; null while it runs or when its record is gone.
	const Ended* endOf(std::uint64_t sessionId) const;
	/// A reflex: the robot holds, is in mode kReflex with the error set, and a
	/// running loop fails.
	void reflex(ErrorFlag flag);
	/// Stops a running loop for a reason that is not an error of the robot.
	void endLoopAndHold(RobotMode newMode, const std::string& reason);

	/// One cycle of robot time: a running loop's command is followed (or the
	/// arm carries on without one), the checks run, and the state is published.
	/// Returns at once while the loop's robot still waits for the answer to the
	/// state it sent last.
	void step();

	SimulatedArm arm;

	RobotMode mode = RobotMode::kIdle;
	ErrorFlags currentErrors;
	ErrorFlags lastMotionErrors;
	std::uint64_t recoveryTicksLeft = 0;

	std::optional<Session> session;

	bool linkUp = true;
	std::uint64_t epoch = 1;
	std::optional<std::uint64_t> armedReflexCall;
	std::optional<std::uint64_t> armedLateTick;
	bool modelFails = false;
	bool recoveryFails = false;
	detail::RealtimeSource realtimeSource = detail::RealtimeSource::Granted;
	std::chrono::nanoseconds patience = SimulatedPanda::defaultPatience;

	SimulatedPanda::CollisionBehavior collision;
	std::array<double, 7> jointImpedance{};
	std::array<double, 6> cartesianImpedance{};
	std::optional<ControllerMode> lastControllerMode;

	std::uint64_t cycles = 0;
	std::uint64_t controlLoops = 0;
	std::uint64_t missed = 0;
	std::uint64_t stops = 0;
	std::uint64_t recoveries = 0;

	RobotState published;
	std::uint64_t generation = 0;

private:
	void endSession(Outcome outcome, const std::string& reason);
	bool awaitsAnswer() const;
	/// The running loop's part of a cycle; false when its state is not to be sent.
	bool stepSession();
	std::optional<ErrorFlag> follow(Session& running, const Command& command);
	void publish();

	std::uint64_t m_nextSession = 1;
	std::array<Ended, 4> m_ended;
	std::size_t m_nextEnded = 0;
	std::uint64_t m_timeMs = 0;
	/// When the newest state was published, and whether a command answered it.
	std::chrono::steady_clock::time_point m_publishedAt;
	bool m_newestAnswered = true;
};

}  // namespace simulation
}  // namespace franka
