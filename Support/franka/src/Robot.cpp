/*
 * Implements the Robot interface against a simulated controller that is looked up by address in a
 * registry. Reads and control loops run on the owner's thread one at a time, each holding the
 * connection's busy flag through BusyGuard; the setting calls and stop() go straight to the
 * simulated controller. A control loop passes each state to the client's callback and shapes the
 * answer with the low-pass filter and, if asked, the rate limiter. It then sends the answer and
 * records state and command in a ring, which becomes the log of a ControlException when the motion
 * ends other than Finished.
 */
#include <franka/robot.h>

#include <atomic>
#include <vector>

#include <franka/exception.h>
#include <franka/log.h>

#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/simulation/SimulatedPandaRegistry.h"
#include "Support/franka/src/LowpassFilter.h"
#include "Support/franka/src/RateLimiter.h"
#include "Support/franka/src/RealtimeScheduling.h"

namespace franka {

using detail::ControlLoopScheduling;
using simulation::SimulatedPanda;
namespace LowpassFilter = detail::LowpassFilter;
namespace RateLimiter = detail::RateLimiter;

// Threads: the owner's thread reads and controls (one operation at a time,
// guarded by m_busy); stop() and the settings come from any thread and go
// straight to the simulated controller, which serialises them itself.
namespace {

struct Connection
{
	std::shared_ptr<SimulatedPanda> panda;
	SimulatedPanda::Link link;
	// Number of cycles kept for a ControlException's log; zero keeps none, and the loop then
	// writes each command into a scratch record.
	std::size_t logSize = 50;
	RealtimeConfig realtimeConfig = RealtimeConfig::kEnforce;
	/// The newest state generation this connection has seen.
	std::uint64_t generation = 0;
	std::atomic<bool> busy{false};
};

/// Marks the connection busy for one read or control loop.
class BusyGuard
{
public:
	explicit BusyGuard(std::atomic<bool>& busy)
		: m_busy(busy)
	{
		// exchange returns the old value, so true means another operation holds the flag; a
		// throwing constructor never runs the destructor, so that other operation's flag stays
		// set.
		if (m_busy.exchange(true))
			throw InvalidOperationException("Another read or control loop is already running on this connection");
	}
	~BusyGuard() { m_busy.store(false); }
	BusyGuard(const BusyGuard&) = delete;
	BusyGuard& operator=(const BusyGuard&) = delete;

private:
	std::atomic<bool>& m_busy;
};

/// What the log records for a kind of command the loop does not use.
RobotCommand neutralCommand()
{
	// Ones at indices 0, 5, 10 and 15 make the 4x4 identity pose; every other kind of command is
	// all zeros.
	std::array<double, 16> identity{};
	identity[0] = identity[5] = identity[10] = identity[15] = 1.0;
	return RobotCommand{JointPositions(std::array<double, 7>{}), JointVelocities(std::array<double, 7>{}),
		CartesianPose(identity), CartesianVelocities(std::array<double, 6>{}), Torques(std::array<double, 7>{})};
}

// Each kind of command: filtered against the state's last commanded value, rate
// limited, put into the message for the controller, and recorded for the log.

Torques shaped(const Torques& command, const RobotState& state, double gain, bool limitRate)
{
	Torques result = command;
	// The answer is filtered against the last commanded torque tau_J_d using the gain derived from
	// the cutoff frequency, and the rate limiter then works on the filtered value.
	result.tau_J = LowpassFilter::filter(gain, command.tau_J, state.tau_J_d);
	if (limitRate)
		result.tau_J = RateLimiter::limitTorques(result.tau_J, state);
	return result;
}

JointPositions shaped(const JointPositions& command, const RobotState& state, double gain, bool limitRate)
{
	JointPositions result = command;
	result.q = LowpassFilter::filter(gain, command.q, state.q_d);
	if (limitRate)
		result.q = RateLimiter::limitJointPositions(result.q, state);
	return result;
}

JointVelocities shaped(const JointVelocities& command, const RobotState& state, double gain, bool limitRate)
{
	JointVelocities result = command;
	result.dq = LowpassFilter::filter(gain, command.dq, state.dq_d);
	if (limitRate)
		result.dq = RateLimiter::limitJointVelocities(result.dq, state);
	return result;
}

CartesianPose shaped(const CartesianPose& command, const RobotState& state, double gain, bool limitRate)
{
	CartesianPose result = command;
	// The pose goes through filterPose and the elbow's first value through filter; the elbow's
	// second value stays as answered.
	result.O_T_EE = LowpassFilter::filterPose(gain, command.O_T_EE, state.O_T_EE_c);
	if (command.hasElbow())
		result.elbow[0] = LowpassFilter::filter(gain, command.elbow[0], state.elbow_c[0]);
	if (limitRate)
	{
		result.O_T_EE = RateLimiter::limitCartesianPose(result.O_T_EE, state);
		if (command.hasElbow())
			result.elbow = RateLimiter::limitElbow(result.elbow, state);
	}
	return result;
}

void fill(SimulatedPanda::Command& out, RobotCommand& record, const Torques& command)
{
	out.values = command.tau_J;
	record.torques = command;
}

void fill(SimulatedPanda::Command& out, RobotCommand& record, const JointPositions& command)
{
	out.values = command.q;
	record.joint_positions = command;
}

void fill(SimulatedPanda::Command& out, RobotCommand& record, const JointVelocities& command)
{
	out.values = command.dq;
	record.joint_velocities = command;
}

void fill(SimulatedPanda::Command& out, RobotCommand& record, const CartesianPose& command)
{
	out.pose = command.O_T_EE;
	if (command.hasElbow())
		out.elbow = command.elbow;
	record.cartesian_pose = command;
}

/// One control loop against the simulated controller: every state goes to the
/// callback, every answer, filtered and rate limited, back to the controller,
/// until a finished command has been executed or the controller ends the
/// loop. Nothing here allocates once the loop runs: the log is a ring of
/// records made before the first cycle.
template <typename Command>
void runControlLoop(Connection& impl, const std::function<Command(const RobotState&, Duration)>& callback,
	SimulatedPanda::CommandKind kind, std::optional<ControllerMode> mode, bool limitRate, double cutoffFrequency)
{
	// Checked before anything else, so an empty callback fails without touching scheduling, the
	// busy flag or the session.
	if (!callback)
		throw std::invalid_argument("The control callback is empty");
	const double gain = LowpassFilter::gain(cutoffFrequency);
	// Declared before the guard so it is destroyed after it: a RealtimeException from here leaves
	// the busy flag untouched, and the thread priority is restored only after the flag is cleared.
	const ControlLoopScheduling scheduling(impl.realtimeConfig, impl.panda->realtimeSource());
	BusyGuard guard(impl.busy);
	// All log slots are allocated here; each slot is filled on its first use and overwritten in
	// place after that.
	std::vector<std::optional<Record>> log(impl.logSize);
	std::size_t logged = 0;
	// Opens the session that every later wait, submit, abort and end call names.
	const std::uint64_t session = impl.panda->beginControl(impl.link, kind, mode, impl.generation);
	RobotState state;
	Duration previousTime;
	std::uint64_t calls = 0;
	RobotCommand unused = neutralCommand();
	try
	{
		// A false return leaves the loop without a finished command; waitForEnd below then tells
		// how the session ended.
		while (impl.panda->waitForState(impl.link, impl.generation, state, session))
		{
			// The first call gets a zero period and later calls get the difference of state times;
			// for example, times 5 and 6 give 1.
			const Duration period = calls == 0 ? Duration() : state.time - previousTime;
			previousTime = state.time;
			// An observer, when one is installed, brackets only the client's callback, not the
			// shaping or sending.
			simulation::ControlCallbackObserver* observer = SimulatedPanda::controlCallbackObserver();
			if (observer)
				observer->beforeCallback();
			const Command answered = callback(state, period);
			if (observer)
				observer->afterCallback();
			const Command command = shaped(answered, state, gain, limitRate);
			SimulatedPanda::Command sent;
			// Each command carries the connection's current generation and a running call index
			// starting at 0.
			sent.answers = impl.generation;
			sent.callIndex = calls++;
			sent.finished = command.motion_finished;
			if (!log.empty())
			{
				// logged counts every cycle, so with 50 slots cycle 120 writes slot 20 and
				// overwrites the record of cycle 70.
				std::optional<Record>& record = log[logged++ % log.size()];
				if (!record)
					record.emplace(Record{state, neutralCommand()});
				else
					record->state = state;
				fill(sent, record->command, command);
			}
			else
				fill(sent, unused, command);
			impl.panda->submitCommand(impl.link, session, sent);
			// The loop ends right after a finished command is sent, without waiting for another
			// state.
			if (command.motion_finished)
				break;
		}
	}
	catch (const NetworkException&)
	{
		// A NetworkException is passed on without aborting the session.
		throw;
	}
	catch (...)
	{
		// The robot holds its position when the client gives up its loop.
		impl.panda->abortControl(session);
		throw;
	}
	std::string reason;
	// Only an outcome other than Finished reaches the log and the exception below.
	if (impl.panda->waitForEnd(impl.link, session, reason) == SimulatedPanda::Outcome::Finished)
		return;
	// Oldest first.
	std::vector<Record> ordered;
	// With 50 slots and 120 cycles, count is 50, and i = 0 reads slot (120 - 50) % 50 = 20, which
	// holds cycle 70, the oldest kept; with fewer cycles than slots, reading starts at slot 0.
	const std::size_t count = std::min(logged, log.size());
	ordered.reserve(count);
	for (std::size_t i = 0; i < count; ++i)
		ordered.push_back(*log[(logged - count + i) % log.size()]);
	throw ControlException("libfranka: Move command aborted: motion aborted by reflex! " + reason, std::move(ordered));
}

}  // namespace

// Impl is Connection under the name that Robot holds through m_impl.
struct Robot::Impl : Connection
{};

Robot::Robot(const std::string& franka_address, RealtimeConfig realtime_config, std::size_t log_size)
	: m_impl(std::make_unique<Impl>())
{
	m_impl->realtimeConfig = realtime_config;
	// The address selects a registered simulated controller; an unknown address throws
	// NetworkException before any link is made.
	m_impl->panda = simulation::SimulatedPandaRegistry::find(franka_address);
	if (!m_impl->panda)
		throw NetworkException("libfranka: Connection to " + franka_address + " failed: no robot answers at this address");
	m_impl->link = m_impl->panda->connect();
	m_impl->logSize = log_size;
}

// Moving transfers m_impl, leaving the moved-from Robot with a null m_impl, so no member may be
// called on it.
Robot::Robot(Robot&& other) noexcept = default;
Robot& Robot::operator=(Robot&& other) noexcept = default;
Robot::~Robot() noexcept = default;

RobotState Robot::readOnce()
{
	BusyGuard guard(m_impl->busy);
	RobotState state;
	// Returns the next state that waitForState delivers; the busy guard makes this throw while
	// another read or loop runs on the same connection.
	m_impl->panda->waitForState(m_impl->link, m_impl->generation, state);
	return state;
}

void Robot::read(std::function<bool(const RobotState&)> read_callback)
{
	BusyGuard guard(m_impl->busy);
	RobotState state;
	// The callback always sees at least one state, and reading goes on while it returns true.
	do
		m_impl->panda->waitForState(m_impl->link, m_impl->generation, state);
	while (read_callback(state));
}

void Robot::control(
	std::function<Torques(const RobotState&, franka::Duration)> control_callback, bool limit_rate, double cutoff_frequency)
{
	runControlLoop(*m_impl, control_callback, SimulatedPanda::CommandKind::Torques, std::nullopt, limit_rate, cutoff_frequency);
}

void Robot::control(std::function<JointPositions(const RobotState&, franka::Duration)> motion_generator_callback,
	ControllerMode controller_mode, bool limit_rate, double cutoff_frequency)
{
	runControlLoop(*m_impl, motion_generator_callback, SimulatedPanda::CommandKind::JointPositions, controller_mode, limit_rate,
		cutoff_frequency);
}

void Robot::control(std::function<JointVelocities(const RobotState&, franka::Duration)> motion_generator_callback,
	ControllerMode controller_mode, bool limit_rate, double cutoff_frequency)
{
	runControlLoop(*m_impl, motion_generator_callback, SimulatedPanda::CommandKind::JointVelocities, controller_mode, limit_rate,
		cutoff_frequency);
}

void Robot::control(std::function<CartesianPose(const RobotState&, franka::Duration)> motion_generator_callback,
	ControllerMode controller_mode, bool limit_rate, double cutoff_frequency)
{
	runControlLoop(*m_impl, motion_generator_callback, SimulatedPanda::CommandKind::CartesianPose, controller_mode, limit_rate,
		cutoff_frequency);
}

void Robot::setCollisionBehavior(const std::array<double, 7>& lower_torque_thresholds_acceleration,
	const std::array<double, 7>& upper_torque_thresholds_acceleration,
	const std::array<double, 7>& lower_torque_thresholds_nominal, const std::array<double, 7>& upper_torque_thresholds_nominal,
	const std::array<double, 6>& lower_force_thresholds_acceleration,
	const std::array<double, 6>& upper_force_thresholds_acceleration, const std::array<double, 6>& lower_force_thresholds_nominal,
	const std::array<double, 6>& upper_force_thresholds_nominal)
{
	SimulatedPanda::CollisionBehavior behavior;
	behavior.lowerTorqueAcceleration = lower_torque_thresholds_acceleration;
	behavior.upperTorqueAcceleration = upper_torque_thresholds_acceleration;
	behavior.lowerTorqueNominal = lower_torque_thresholds_nominal;
	behavior.upperTorqueNominal = upper_torque_thresholds_nominal;
	behavior.lowerForceAcceleration = lower_force_thresholds_acceleration;
	behavior.upperForceAcceleration = upper_force_thresholds_acceleration;
	behavior.lowerForceNominal = lower_force_thresholds_nominal;
	behavior.upperForceNominal = upper_force_thresholds_nominal;
	m_impl->panda->setCollisionBehavior(m_impl->link, behavior);
}

void Robot::setCollisionBehavior(const std::array<double, 7>& lower_torque_thresholds,
	const std::array<double, 7>& upper_torque_thresholds, const std::array<double, 6>& lower_force_thresholds,
	const std::array<double, 6>& upper_force_thresholds)
{
	// The single set of thresholds serves as both the acceleration and the nominal thresholds.
	setCollisionBehavior(lower_torque_thresholds, upper_torque_thresholds, lower_torque_thresholds, upper_torque_thresholds,
		lower_force_thresholds, upper_force_thresholds, lower_force_thresholds, upper_force_thresholds);
}

void Robot::setJointImpedance(const std::array<double, 7>& K_theta)
{
	m_impl->panda->setJointImpedance(m_impl->link, K_theta);
}

void Robot::setCartesianImpedance(const std::array<double, 6>& K_x)
{
	m_impl->panda->setCartesianImpedance(m_impl->link, K_x);
}

void Robot::setLoad(double load_mass, const std::array<double, 3>& F_x_Cload, const std::array<double, 9>& load_inertia)
{
	m_impl->panda->setLoad(m_impl->link, load_mass, F_x_Cload, load_inertia);
}

void Robot::setEE(const std::array<double, 16>& NE_T_EE)
{
	m_impl->panda->setEE(m_impl->link, NE_T_EE);
}

void Robot::automaticErrorRecovery()
{
	m_impl->panda->automaticErrorRecovery(m_impl->link);
}

void Robot::stop()
{
	// Goes straight to the simulated controller without the busy flag, so another thread may call
	// it while a loop runs.
	m_impl->panda->stop(m_impl->link);
}

Model Robot::loadModel()
{
	// The controller's check comes before the model is loaded.
	m_impl->panda->checkModelLoadable(m_impl->link);
	return Model::load();
}

}  // namespace franka
