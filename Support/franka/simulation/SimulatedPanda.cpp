/*
 * Runs the simulated controller's clock and serves its clients and tests. A background thread
 * wakes every millisecond on the monotonic clock, steps the ControllerState under m_mutex and then
 * wakes every waiter on m_changed. Each client or test call takes the same mutex, checks its Link
 * against the current epoch where it needs one, and then either copies data out or changes the
 * controller. The calls that wait (waitForState, waitForEnd, automaticErrorRecovery) block on
 * m_changed for at most replyTimeout. Their predicates also wake on a lost link or a changed
 * epoch, so a dropped connection ends every wait at once.
 */
#include "Support/franka/simulation/SimulatedPanda.h"

#include <sys/prctl.h>
#include <time.h>

#include <atomic>

#include <franka/exception.h>

#include "Support/franka/simulation/ControllerState.h"
#include "Support/franka/src/PandaModel.h"
#include "Support/franka/src/RigidTransform.h"

namespace franka {
namespace simulation {

namespace {

using detail::PandaModel;

/// How long a client waits for a state or for the end of its loop before it
/// takes the robot for unreachable.
constexpr std::chrono::seconds replyTimeout{2};

// Shared by every SimulatedPanda in the process and read or written without any robot's mutex,
// hence atomic.
std::atomic<ControlCallbackObserver*> callbackObserver{nullptr};

}  // namespace

void SimulatedPanda::setControlCallbackObserver(ControlCallbackObserver* observer)
{
	callbackObserver.store(observer);
}

ControlCallbackObserver* SimulatedPanda::controlCallbackObserver()
{
	return callbackObserver.load();
}

SimulatedPanda::SimulatedPanda(
	const std::array<double, 7>& initialJointPositions, const std::optional<std::array<double, 16>>& F_T_NE)
	: m_controller(std::make_unique<ControllerState>(PandaModel::toVector(initialJointPositions),
		  F_T_NE ? PandaModel::fromColumnMajor(*F_T_NE) : Eigen::Isometry3d::Identity()))
{
	// Started only after m_controller exists, because run() dereferences it from the first cycle.
	m_thread = std::thread([this] { run(); });
}

SimulatedPanda::~SimulatedPanda()
{
	// The loop sees the flag within one cycle; join then waits for run() to mark the link down.
	m_running.store(false);
	m_thread.join();
}

void SimulatedPanda::run()
{
	// The default timer slack (50 µs) would stretch every 1 ms cycle by 5 %.
	prctl(PR_SET_TIMERSLACK, 1UL);
	timespec next{};
	clock_gettime(CLOCK_MONOTONIC, &next);
	while (m_running.load())
	{
		// Each deadline is one millisecond after the last, with the nanoseconds carried into
		// seconds: tv_nsec 999500000 becomes 1000500000, then 500000 with tv_sec one higher.
		next.tv_nsec += 1000000;
		if (next.tv_nsec >= 1000000000)
		{
			next.tv_nsec -= 1000000000;
			++next.tv_sec;
		}
		// clock_nanosleep returns the error number itself. A signal interrupts the sleep, and the
		// loop retries against the same absolute deadline, so it does not drift.
		while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR)
		{}
		// A loop that fell behind (a loaded machine) goes on from now instead of
		// catching up in a burst: robot time advances one cycle per step anyway.
		timespec now{};
		clock_gettime(CLOCK_MONOTONIC, &now);
		// Example: waking 7 ms past the deadline gives lagNs 7000000 > 5000000, so the next
		// deadline counts from now and no burst of immediate cycles follows. A lag of up to 5 ms
		// is still caught up.
		const long long lagNs = (now.tv_sec - next.tv_sec) * 1000000000LL + (now.tv_nsec - next.tv_nsec);
		if (lagNs > 5000000)
			next = now;
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_controller->step();
		}
		// The notification comes after the lock is released, so woken waiters do not block
		// straight away on the mutex.
		m_changed.notify_all();
	}
	// On exit the link goes down and the epoch changes. Every waiting predicate then turns true,
	// and requireLink makes those callers throw NetworkException.
	std::lock_guard<std::mutex> lock(m_mutex);
	m_controller->linkUp = false;
	++m_controller->epoch;
	m_changed.notify_all();
}

void SimulatedPanda::requireLink(const Link& link) const
{
	// Caller holds m_mutex. restoreConnection never resets the epoch, so a Link from before a drop
	// stays invalid even when the link is up again.
	if (!m_controller->linkUp || link.epoch != m_controller->epoch)
		throw NetworkException("The connection to the robot was lost");
}

void SimulatedPanda::requireNoControlLoop(const char* command) const
{
	// Caller holds m_mutex; a session is present exactly while a control loop runs.
	if (m_controller->session)
		throw CommandException(std::string("The robot refused ") + command + ": a control loop is running");
}

RobotState SimulatedPanda::currentState() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->published;
}

std::uint64_t SimulatedPanda::cycles() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->cycles;
}

std::uint64_t SimulatedPanda::controlLoops() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->controlLoops;
}

std::uint64_t SimulatedPanda::missedCommands() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->missed;
}

SimulatedPanda::CollisionBehavior SimulatedPanda::collisionBehavior() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->collision;
}

std::array<double, 7> SimulatedPanda::jointImpedance() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->jointImpedance;
}

std::array<double, 6> SimulatedPanda::cartesianImpedance() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->cartesianImpedance;
}

std::optional<ControllerMode> SimulatedPanda::lastControllerMode() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->lastControllerMode;
}

std::uint64_t SimulatedPanda::stopRequests() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->stops;
}

std::uint64_t SimulatedPanda::errorRecoveries() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->recoveries;
}

void SimulatedPanda::dropConnection()
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		ControllerState& controller = *m_controller;
		// Raising the epoch invalidates every Link handed out so far. The reflex is applied only
		// when a loop runs.
		controller.linkUp = false;
		++controller.epoch;
		if (controller.session)
			controller.reflex(ErrorFlag::CommunicationConstraintsViolation);
	}
	m_changed.notify_all();
}

void SimulatedPanda::restoreConnection()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// Only lets new connections in; earlier Links still fail the epoch check in requireLink, so
	// clients must call connect() again.
	m_controller->linkUp = true;
}

void SimulatedPanda::injectReflexAtControlCycle(std::uint64_t cycle)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// A second call before it is used replaces the cycle set by the first.
	m_controller->armedReflexCall = cycle;
}

void SimulatedPanda::injectLateCycle(std::uint64_t cycle)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_controller->armedLateTick = cycle;
}

void SimulatedPanda::failModelLoading(bool fail)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_controller->modelFails = fail;
}

void SimulatedPanda::failErrorRecovery(bool fail)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_controller->recoveryFails = fail;
}

void SimulatedPanda::triggerReflex()
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_controller->reflex(ErrorFlag::JointReflex);
	}
	m_changed.notify_all();
}

bool SimulatedPanda::setGuiding(bool guiding)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	ControllerState& controller = *m_controller;
	if (guiding)
	{
		// Guiding starts only from idle with no loop running, and it ends only from guiding; every
		// other case is refused with false.
		if (controller.mode != RobotMode::kIdle || controller.session)
			return false;
		controller.mode = RobotMode::kGuiding;
		return true;
	}
	if (controller.mode != RobotMode::kGuiding)
		return false;
	controller.mode = RobotMode::kIdle;
	return true;
}

void SimulatedPanda::setUserStop(bool pressed)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		ControllerState& controller = *m_controller;
		// A release changes nothing unless the robot is still user-stopped, so it does not
		// override a mode set meanwhile.
		if (pressed)
			controller.endLoopAndHold(RobotMode::kUserStopped, "The motion was stopped by the user stop");
		else if (controller.mode == RobotMode::kUserStopped)
			controller.mode = RobotMode::kIdle;
	}
	m_changed.notify_all();
}

void SimulatedPanda::setRobotMode(RobotMode mode)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_controller->endLoopAndHold(mode, "The robot left the move mode");
	}
	m_changed.notify_all();
}

void SimulatedPanda::setExternalTorque(const std::array<double, 7>& torques)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_controller->arm.setExternalTorque(torques);
}

void SimulatedPanda::setPatience(std::chrono::nanoseconds patience)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_controller->patience = patience;
}

void SimulatedPanda::setRealtimeSource(detail::RealtimeSource source)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_controller->realtimeSource = source;
}

detail::RealtimeSource SimulatedPanda::realtimeSource() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controller->realtimeSource;
}

SimulatedPanda::Link SimulatedPanda::connect()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (!m_controller->linkUp)
		throw NetworkException("The robot does not answer");
	// The Link records the epoch it was made in; that is all requireLink later compares.
	return Link{m_controller->epoch};
}

bool SimulatedPanda::waitForState(const Link& link, std::uint64_t& generation, RobotState& state, std::uint64_t session)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	const ControllerState& controller = *m_controller;
	// Session 0 means the caller has no loop, so it never ends early. Otherwise the loop has ended
	// when there is no session or the session has another id.
	const auto loopEnded = [&] { return session != 0 && (!controller.session || controller.session->id != session); };
	// The mutex is released while waiting, so the loop thread can step. ready is the predicate's
	// value when the wait ends.
	const bool ready = m_changed.wait_for(lock, replyTimeout, [&] {
		return controller.generation > generation || !controller.linkUp || link.epoch != controller.epoch || loopEnded();
	});
	// The order decides the error: a lost link throws first, an ended loop returns false next, and
	// only then does a timeout throw.
	requireLink(link);
	if (loopEnded())
		return false;
	if (!ready)
		throw NetworkException("No state from the robot for 2 s");
	// If several steps passed, only the newest state is copied. The caller's generation moves up
	// to it, so the next call waits for a later one.
	generation = controller.generation;
	state = controller.published;
	return true;
}

std::uint64_t SimulatedPanda::beginControl(
	const Link& link, CommandKind kind, std::optional<ControllerMode> mode, std::uint64_t& generation)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	const std::uint64_t session = m_controller->beginSession(kind, mode);
	// The loop's first waitForState then returns a state published after the session began.
	generation = m_controller->generation;
	return session;
}

void SimulatedPanda::submitCommand(const Link& link, std::uint64_t session, const Command& command)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	// Commands for a session that is no longer current are dropped silently, and a newer pending
	// command replaces an older one.
	if (m_controller->session && m_controller->session->id == session)
		m_controller->session->pending = command;
}

SimulatedPanda::Outcome SimulatedPanda::waitForEnd(const Link& link, std::uint64_t session, std::string& reason)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	const ControllerState& controller = *m_controller;
	const bool ended = m_changed.wait_for(lock, replyTimeout, [&] {
		return !controller.session || controller.session->id != session || !controller.linkUp || link.epoch != controller.epoch;
	});
	// An end record for this session wins over a lost link. A loop that dropConnection ended with
	// a reflex therefore still reports its outcome.
	if (const ControllerState::Ended* record = controller.endOf(session))
	{
		reason = record->reason;
		return record->outcome;
	}
	requireLink(link);
	if (!ended)
		throw NetworkException("The robot did not end the motion within 2 s");
	// The loop is gone but no end record was found for it.
	reason = "The control loop ended unexpectedly";
	return Outcome::Failed;
}

void SimulatedPanda::abortControl(std::uint64_t session)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		ControllerState& controller = *m_controller;
		// Stale session ids do nothing, so a late abort cannot end a newer loop.
		if (controller.session && controller.session->id == session)
			controller.endLoopAndHold(RobotMode::kIdle, "The control loop was abandoned by the client");
	}
	m_changed.notify_all();
}

void SimulatedPanda::stop(const Link& link)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		requireLink(link);
		ControllerState& controller = *m_controller;
		// Counted for every call that passes the link check, even when no loop runs.
		++controller.stops;
		if (controller.session)
			controller.endLoopAndHold(RobotMode::kIdle, "The motion was stopped by a stop command");
	}
	m_changed.notify_all();
}

void SimulatedPanda::automaticErrorRecovery(const Link& link)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the error recovery");
	ControllerState& controller = *m_controller;
	// Counted before the user-stop and failure checks, so refused recoveries are counted too.
	++controller.recoveries;
	if (controller.mode == RobotMode::kUserStopped)
		throw CommandException("The robot refused the error recovery: the user stop is pressed");
	if (controller.recoveryFails)
		throw CommandException("The automatic error recovery failed: the error persists");
	// With no reflex and no current errors there is nothing to recover, and the mode is left
	// unchanged.
	if (controller.mode != RobotMode::kReflex && !controller.currentErrors.any())
		return;
	controller.mode = RobotMode::kAutomaticErrorRecovery;
	controller.recoveryTicksLeft = 5;
	// The mutex is released during the wait so the loop thread can step the recovery. The wait
	// ends when the mode leaves kAutomaticErrorRecovery or the link is lost.
	const bool recovered = m_changed.wait_for(lock, replyTimeout, [&] {
		return controller.mode != RobotMode::kAutomaticErrorRecovery || !controller.linkUp || link.epoch != controller.epoch;
	});
	requireLink(link);
	if (!recovered)
		throw NetworkException("The robot did not finish the error recovery within 2 s");
}

void SimulatedPanda::setCollisionBehavior(const Link& link, const CollisionBehavior& behavior)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the collision behavior");
	m_controller->collision = behavior;
}

void SimulatedPanda::setJointImpedance(const Link& link, const std::array<double, 7>& stiffness)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the joint impedance");
	m_controller->jointImpedance = stiffness;
}

void SimulatedPanda::setCartesianImpedance(const Link& link, const std::array<double, 6>& stiffness)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the Cartesian impedance");
	m_controller->cartesianImpedance = stiffness;
}

void SimulatedPanda::setLoad(
	const Link& link, double mass, const std::array<double, 3>& centre, const std::array<double, 9>& inertia)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the load");
	// std::isfinite rejects NaN and infinities; a mass of zero is accepted.
	if (!std::isfinite(mass) || mass < 0.0)
		throw CommandException("The robot refused the load: the mass must be a non-negative number");
	detail::Load load;
	load.mass = mass;
	load.flange_x_centre = Eigen::Map<const Eigen::Vector3d>(centre.data());
	// Eigen maps are column-major by default, so the nine values are read column by column.
	load.inertia = Eigen::Map<const Eigen::Matrix3d>(inertia.data());
	m_controller->arm.setLoad(load);
}

void SimulatedPanda::setEE(const Link& link, const std::array<double, 16>& NE_T_EE)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	requireNoControlLoop("the end effector");
	// The sixteen values are read as a column-major 4×4 matrix, the same layout fromColumnMajor
	// uses.
	if (!detail::isRigidTransform(Eigen::Map<const Eigen::Matrix4d>(NE_T_EE.data())))
		throw CommandException("The robot refused the end effector: NE_T_EE is not a rigid transform");
	m_controller->arm.setNE_T_EE(PandaModel::fromColumnMajor(NE_T_EE));
}

void SimulatedPanda::checkModelLoadable(const Link& link) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	requireLink(link);
	if (m_controller->modelFails)
		throw ModelException("The robot's dynamics model could not be loaded");
}

}  // namespace simulation
}  // namespace franka
