#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <franka/control_types.h>
#include <franka/robot_state.h>

#include "Support/franka/simulation/ControlCallbackObserver.h"
#include "Support/franka/src/RealtimeScheduling.h"

namespace franka {
namespace simulation {

struct ControllerState;

/// An in-process stand-in for a Panda's controller, reached by franka::Robot
/// through SimulatedPandaRegistry. It runs its own 1 kHz loop that advances the
/// robot by one millisecond of robot time per cycle and publishes one state per
/// cycle, whether or not a client listens.
///
/// Like the real controller it:
/// - follows joint position, joint velocity, Cartesian pose and torque commands
///   of one control loop at a time (the pose through inverse kinematics, holding
///   joint 3 at the command's elbow when it gives one; the torques through the
///   arm's rigid-body dynamics with gravity compensated and a little joint
///   friction);
/// - checks every command against the published limits (joint range, velocity,
///   acceleration, jerk, torque, torque rate; for poses also the translational,
///   rotational and elbow velocity, acceleration and jerk) and that a motion
///   starts where the robot is, at rest; a violation, a contact above the
///   collision threshold, or a client silent for 100 cycles stops the robot with
///   a reflex (robot mode kReflex, current_errors naming the check) and ends the
///   loop with ControlException;
/// - has the modes idle, move, guiding, reflex, user-stopped and automatic error
///   recovery, and recovers from a reflex on request;
/// - keeps collision thresholds, impedances, a payload and the end-effector
///   frame, and refuses to change them while a control loop runs.
/// The joints follow the commands exactly, one cycle later (the client filters
/// and limits them, as the robot library does). Commands that arrive too late
/// for their cycle are dropped and the robot continues with its commanded
/// acceleration meanwhile.
///
/// It also answers the real-time questions of its clients' control loops
/// (setRealtimeSource): by default as a real-time host would, so that tests run
/// on any machine.
///
/// Tests inject faults: a lost connection, a reflex at a chosen cycle of the next
/// control loop, a late cycle (one state not sent, so the next one comes 2 ms
/// after its predecessor), a model that fails to load, a failing error recovery,
/// hand guiding, the user stop, external torques.
///
/// The arm's motion and checks are SimulatedArm's, the modes, control loops
/// and published state ControllerState's; this class runs the clock and serves
/// clients and tests.
///
/// Threads: the loop thread steps the robot; clients and tests call in from any
/// thread. m_mutex guards all robot data and is held only for one step or one
/// copy, never while waiting; m_changed wakes clients after every step.
class SimulatedPanda
{
public:
	/// Installs the process-wide observer (null removes it); the caller keeps it
	/// alive until it is removed and no control loop runs any more.
	static void setControlCallbackObserver(ControlCallbackObserver* observer);
	static ControlCallbackObserver* controlCallbackObserver();

	/// The Panda's "ready" joint positions.
	static constexpr std::array<double, 7> readyPose{{0.0, -M_PI / 4.0, 0.0, -3.0 * M_PI / 4.0, 0.0, M_PI / 2.0, M_PI / 4.0}};
	/// A client that sends no command for this many cycles makes the robot stop.
	static constexpr std::uint64_t maximumMissedCommands = 100;
	static constexpr std::chrono::milliseconds defaultPatience{100};
	/// Through this many cycles without a command the robot keeps the last
	/// commanded acceleration (the rate limiter's velocity margin allows for
	/// them), then the last commanded velocity.
	static constexpr std::uint64_t acceleratedMissedCycles = 3;

	/// Starts the loop with the arm at rest at the given joint positions and the
	/// nominal end effector F_T_NE (column-major, m) at the flange.
	explicit SimulatedPanda(const std::array<double, 7>& initialJointPositions = readyPose,
		const std::optional<std::array<double, 16>>& F_T_NE = std::nullopt);
	/// Stops the loop; connected clients lose their connection.
	~SimulatedPanda();
	SimulatedPanda(const SimulatedPanda&) = delete;
	SimulatedPanda& operator=(const SimulatedPanda&) = delete;

	// Inspection

	/// The state of the last cycle.
	RobotState currentState() const;
	/// Cycles stepped since the start.
	std::uint64_t cycles() const;
	/// Control loops started since the start.
	std::uint64_t controlLoops() const;
	/// Commands dropped because they came too late, over all control loops.
	std::uint64_t missedCommands() const;

	struct CollisionBehavior
	{
		std::array<double, 7> lowerTorqueAcceleration{}, upperTorqueAcceleration{}, lowerTorqueNominal{}, upperTorqueNominal{};
		std::array<double, 6> lowerForceAcceleration{}, upperForceAcceleration{}, lowerForceNominal{}, upperForceNominal{};
	};
	CollisionBehavior collisionBehavior() const;
	std::array<double, 7> jointImpedance() const;
	std::array<double, 6> cartesianImpedance() const;
	/// The controller mode of the running or last joint or pose control loop.
	std::optional<ControllerMode> lastControllerMode() const;
	/// How often stop() and automaticErrorRecovery() reached the robot.
	std::uint64_t stopRequests() const;
	std::uint64_t errorRecoveries() const;

	// Fault injection and test hooks

	/// Every client loses its connection (their calls throw NetworkException); a
	/// running control loop ends with a reflex. New connections are refused until
	/// restoreConnection.
	void dropConnection();
	void restoreConnection();
	/// The next control loop ends with a reflex when the command of its cycle
	/// `cycle` (0 for the first call of the callback) reaches the robot.
	void injectReflexAtControlCycle(std::uint64_t cycle);
	/// In the next control loop the state of cycle `cycle` (counted from 0 at the
	/// first cycle of the loop) is not sent.
	void injectLateCycle(std::uint64_t cycle);
	void failModelLoading(bool fail);
	void failErrorRecovery(bool fail);
	/// An idle robot is reflexed (current_errors: externalReflex).
	void triggerReflex();
	/// Hand guiding: only from idle; false returns to idle. False when refused.
	bool setGuiding(bool guiding);
	/// Pressing the user stop ends a control loop and holds the robot; releasing returns it to idle.
	void setUserStop(bool pressed);
	/// Forces a mode (for modes that have no other trigger); a control loop ends.
	void setRobotMode(RobotMode mode);
	/// Torques applied to the joints from outside (a push), Nm.
	void setExternalTorque(const std::array<double, 7>& torques);
	/// How long (wall time) a control loop's robot waits for the answer to the
	/// state it sent last before it counts the cycle as missed; its time stands
	/// still meanwhile. A test machine that is loaded (or runs sanitizers) holds
	/// a client up now and then, which the arm's real-time host would not: the
	/// default absorbs that. Zero behaves like the arm (the benchmark uses it);
	/// a long patience makes every command come in its cycle.
	void setPatience(std::chrono::nanoseconds patience);
	/// How the real-time check of a client's control loop is answered;
	/// detail::RealtimeSource::Granted until set.
	void setRealtimeSource(detail::RealtimeSource source);
	detail::RealtimeSource realtimeSource() const;

	// Protocol of franka::Robot; not for tests.

	enum class CommandKind
	{
		Torques,
		JointPositions,
		JointVelocities,
		CartesianPose
	};
	struct Command
	{
		/// Generation of the state the command answers.
		std::uint64_t answers = 0;
		/// Index of the callback call that made it, 0 for the first.
		std::uint64_t callIndex = 0;
		std::array<double, 7> values{};
		std::array<double, 16> pose{};
		/// Joint 3 (rad) and the sign of joint 4 for a pose, when the client gave them.
		std::optional<std::array<double, 2>> elbow;
		bool finished = false;
	};
	enum class Outcome
	{
		Running,
		Finished,
		Failed
	};
	/// A connection's identity: the link epoch it was made in.
	struct Link
	{
		std::uint64_t epoch = 0;
	};

	/// A new connection; NetworkException while the link is down.
	Link connect();
	/// Waits until a state newer than `generation` is published and copies it;
	/// NetworkException when the link dropped or nothing came within the timeout.
	/// With a control loop, returns early (false) when that loop has ended.
	bool waitForState(const Link& link, std::uint64_t& generation, RobotState& state, std::uint64_t session = 0);
	/// Starts a control loop; ControlException when the robot is not idle and at
	/// rest, or another loop runs. Returns the loop's identity; generation
	/// becomes the newest state's, so that the loop's first state is one made
	/// after it began.
	std::uint64_t beginControl(const Link& link, CommandKind kind, std::optional<ControllerMode> mode, std::uint64_t& generation);
	void submitCommand(const Link& link, std::uint64_t session, const Command& command);
	/// Waits until the loop has ended; its outcome and, when it failed, the reason.
	Outcome waitForEnd(const Link& link, std::uint64_t session, std::string& reason);
	/// The client gives up its loop (its callback failed): the robot stops and returns to idle.
	void abortControl(std::uint64_t session);
	void stop(const Link& link);
	void automaticErrorRecovery(const Link& link);
	void setCollisionBehavior(const Link& link, const CollisionBehavior& behavior);
	void setJointImpedance(const Link& link, const std::array<double, 7>& stiffness);
	void setCartesianImpedance(const Link& link, const std::array<double, 6>& stiffness);
	void setLoad(const Link& link, double mass, const std::array<double, 3>& centre, const std::array<double, 9>& inertia);
	void setEE(const Link& link, const std::array<double, 16>& NE_T_EE);
	/// ModelException when loading is made to fail.
	void checkModelLoadable(const Link& link) const;

private:
	void run();
	void requireLink(const Link& link) const;
	void requireNoControlLoop(const char* command) const;

	mutable std::mutex m_mutex;
	std::condition_variable m_changed;
	std::unique_ptr<ControllerState> m_controller;
	std::atomic<bool> m_running{true};
	std::thread m_thread;
};

}  // namespace simulation
}  // namespace franka
