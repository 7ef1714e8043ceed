/*
 * Wires the simulated controller together and runs it on one io_context thread. The constructor
 * arms a self-rescheduling 2 ms tick and a 100 ms script stream. The tick runs under the state's
 * mutex: it advances the timestamp, moves the arm, lets the interpreter take a command and streams
 * RTDE data. Test setters lock the state's mutex directly. Calls that touch client connections are
 * posted to the thread, and onThread waits for their result.
 */
#include "Support/ur_rtde/simulation/ControllerSimulator.h"

#include <future>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "Support/ur_rtde/simulation/CommandInterpreter.h"
#include "Support/ur_rtde/simulation/ControllerState.h"
#include "Support/ur_rtde/simulation/DashboardServer.h"
#include "Support/ur_rtde/simulation/RtdeServer.h"
#include "Support/ur_rtde/simulation/ScriptServer.h"

namespace ur_rtde {
namespace simulation {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// tickSeconds and tickPeriod must describe the same 2 ms: the first advances the simulated clock,
// the second spaces the timer deadlines.
constexpr double tickSeconds = 0.002;
constexpr auto tickPeriod = std::chrono::microseconds(2000);
constexpr auto scriptStreamPeriod = std::chrono::milliseconds(100);

}  // namespace

/// The parts and the thread that runs them: the tick (arm, command interpreter,
/// data stream) every 2 ms and the script clients' package every 100 ms.
struct ControllerSimulator::Impl
{
	explicit Impl(const Options& options)
		: state(options)
		, interpreter(state)
		, rtde(io, options.ports.rtde, state, interpreter)
		, script(io, options.ports.script, state, interpreter)
		, dashboard(io, options.ports.dashboard, state, interpreter)
	{}

	/// Runs fn on the simulator's thread and returns its result.
	template <typename Function>
	auto onThread(Function fn) -> decltype(fn())
	{
		// The caller blocks in get until the task has run, which keeps the reference to task
		// valid. This must be called from another thread, because on the simulator's own thread
		// the posted task could never run while get waits.
		std::packaged_task<decltype(fn())()> task(std::move(fn));
		auto result = task.get_future();
		asio::post(io, [&task] { task(); });
		return result.get();
	}

	void scheduleTick()
	{
		// Each deadline advances from the previous deadline rather than from now, so late wake-ups
		// do not add up to drift; a tick handled at 2.3 ms still schedules the next one for 4 ms.
		nextTick += tickPeriod;
		const auto now = std::chrono::steady_clock::now();
		if (nextTick + std::chrono::milliseconds(50) < now)
			nextTick = now;  // fell far behind (a debugger, a loaded machine): do not race to catch up
		tickTimer.expires_at(nextTick);
		tickTimer.async_wait([this](const error_code& error) {
			// An error ends the chain, and no further tick is scheduled.
			if (error)
				return;
			tick();
			scheduleTick();
		});
	}

	void tick()
	{
		++tickCount;
		std::lock_guard<std::mutex> lock(state.mutex);
		state.timestamp += tickSeconds;
		// The arm moves before the interpreter runs, so a protective stop caused by this tick's
		// move has already ended the program before the interpreter would serve it.
		if (state.arm.tick(tickSeconds) == SimulatedArm::TickOutcome::Unreachable)
		{
			state.log.add("protective stop: linear move left the reachable space");
			interpreter.protectiveStop();
		}
		interpreter.tick();
		// A stalled stream skips only the sending; the tick still advances time and moves the arm.
		if (!state.streamStalled)
			rtde.stream(tickCount);
	}

	void scheduleScriptStream()
	{
		scriptTimer.expires_after(scriptStreamPeriod);
		scriptTimer.async_wait([this](const error_code& error) {
			if (error)
				return;
			script.streamToClients();
			scheduleScriptStream();
		});
	}

	// Declared first: the parts' sockets and timers belong to it.
	asio::io_context io;
	// Members are initialised in declaration order: the state comes before the interpreter, and
	// both come before the servers that take references to them.
	ControllerState state;
	CommandInterpreter interpreter;
	RtdeServer rtde;
	ScriptServer script;
	DashboardServer dashboard;
	asio::steady_timer tickTimer{io};
	asio::steady_timer scriptTimer{io};
	std::chrono::steady_clock::time_point nextTick;
	uint64_t tickCount = 0;
	std::thread thread;
};

ControllerSimulator::ControllerSimulator(Options options)
	: m_impl(std::make_unique<Impl>(options))
{
	// Both timers are armed before the thread starts, so run has pending work and does not return
	// at once.
	Impl& impl = *m_impl;
	impl.nextTick = std::chrono::steady_clock::now();
	impl.scheduleTick();
	impl.scheduleScriptStream();
	// impl lives on the heap under m_impl, so the reference stays valid until the destructor,
	// which joins the thread first.
	impl.thread = std::thread([&impl] { impl.io.run(); });
}

ControllerSimulator::~ControllerSimulator()
{
	Impl& impl = *m_impl;
	// stop makes run return without running the handlers still pending.
	impl.io.stop();
	if (impl.thread.joinable())
		impl.thread.join();
	// The thread is gone: the connections are closed here, before their handlers
	// (which keep them alive) are dropped with the io context.
	impl.rtde.dropClients();
	impl.script.dropClients();
	impl.dashboard.dropClients();
}

ControllerPorts ControllerSimulator::ports() const
{
	return {m_impl->rtde.port(), m_impl->script.port(), m_impl->dashboard.port()};
}

void ControllerSimulator::setSafetyMode(int32_t mode)
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.safetyMode = mode;
}

void ControllerSimulator::setRobotMode(int32_t mode)
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.robotMode = mode;
}

void ControllerSimulator::setRuntimeStateOverride(std::optional<uint32_t> state)
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.runtimeOverride = state;
}

void ControllerSimulator::setToolAnalogInputs(uint32_t types, double input0, double input1)
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.toolAnalogTypes = types;
	m_impl->state.toolAnalog0 = input0;
	m_impl->state.toolAnalog1 = input1;
}

void ControllerSimulator::setJointPositions(const JointVector& q)
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.arm.setJoints(q);
}

void ControllerSimulator::setRemoteControl(bool remote)
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.remoteControl = remote;
}

void ControllerSimulator::setFieldbusEnabled(bool enabled)
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.fieldbus = enabled;
}

void ControllerSimulator::setRemoteControlReply(std::optional<std::string> reply)
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.remoteControlReply = std::move(reply);
}

void ControllerSimulator::setDashboardAnswers(bool answers)
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.dashboardAnswers = answers;
}

void ControllerSimulator::triggerProtectiveStop()
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->interpreter.protectiveStop();
}

void ControllerSimulator::dropConnections()
{
	Impl& impl = *m_impl;
	// Runs on the simulator's thread, because only that thread touches client connections, and
	// returns once every client has been dropped.
	impl.onThread([&impl] {
		impl.rtde.dropClients();
		impl.script.dropClients();
		impl.dashboard.dropClients();
	});
}

void ControllerSimulator::stallStream()
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.streamStalled = true;
}

void ControllerSimulator::resumeStream()
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	m_impl->state.streamStalled = false;
}

double ControllerSimulator::injectRtdeBytes(const std::vector<uint8_t>& bytes, size_t repeat)
{
	Impl& impl = *m_impl;
	std::promise<double> queued;
	// bytes is copied into the lambda. queued may be held by reference because this call waits on
	// its future until the callback has set it.
	asio::post(impl.io, [&impl, &queued, bytes, repeat] {
		impl.rtde.inject(bytes, repeat, [&impl, &queued] {
			std::lock_guard<std::mutex> lock(impl.state.mutex);
			queued.set_value(impl.state.timestamp);
		});
	});
	return queued.get_future().get();
}

void ControllerSimulator::sendRtdeTextMessage(const std::string& text, uint8_t level)
{
	Impl& impl = *m_impl;
	// Posted and not awaited, so the message may go out after this returns; text is copied into
	// the lambda.
	asio::post(impl.io, [&impl, text, level] { impl.rtde.sendTextMessage(text, level); });
}

std::vector<ControllerSimulator::ExecutedCommand> ControllerSimulator::executedCommands() const
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	// Copies the bounded history out under the lock, so the caller gets a snapshot.
	return {m_impl->state.executed.begin(), m_impl->state.executed.end()};
}

bool ControllerSimulator::programRunning() const
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	return m_impl->interpreter.programRunning();
}

bool ControllerSimulator::forceModeActive() const
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	return m_impl->interpreter.forceModeActive();
}

bool ControllerSimulator::teachModeActive() const
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	return m_impl->interpreter.teachModeActive();
}

JointVector ControllerSimulator::jointPositions() const
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	return m_impl->state.arm.q();
}

std::array<double, 6> ControllerSimulator::tcpPose() const
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	return transformToPose(m_impl->state.arm.tcp());
}

uint64_t ControllerSimulator::packagesSent() const
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	return m_impl->state.packagesSent;
}

std::vector<std::string> ControllerSimulator::controllerLog() const
{
	std::lock_guard<std::mutex> lock(m_impl->state.mutex);
	return m_impl->state.log.lines();
}

size_t ControllerSimulator::scriptInputBytes() const
{
	Impl& impl = *m_impl;
	// The script server's buffers belong to the simulator's thread, so the count is read there
	// rather than under the mutex.
	return impl.onThread([&impl] { return impl.script.bufferedBytes(); });
}

int ControllerSimulator::rtdeClients() const
{
	Impl& impl = *m_impl;
	return impl.onThread([&impl] { return impl.rtde.clientCount(); });
}

}  // namespace simulation
}  // namespace ur_rtde
