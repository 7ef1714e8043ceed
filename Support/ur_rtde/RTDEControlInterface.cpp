/*
 * Drives a control program on the robot through RTDE registers. connectSession opens an RTDE
 * connection, checks the controller version, subscribes to status outputs and integer output
 * registers from m_registerBase, and sets up an input recipe of integer and double registers. It
 * then either sends the program through the script port with a fresh random token or adopts the
 * token of a program already running, and waits until the program reports Alive and has
 * acknowledged sequence 0. execute writes sequence, command, token, selection, force type and
 * double arguments into one input package and waits for the program to echo the sequence before
 * reading its result. Sessions are shared pointers swapped under m_sessionMutex; m_commandMutex
 * serialises commands, reconnect and disconnect.
 */
#include "Support/ur_rtde/RTDEControlInterface.h"

#include <cmath>
#include <random>

#include "Support/ur_rtde/ByteWriter.h"
#include "Support/ur_rtde/ControlProgram.h"
#include "Support/ur_rtde/DashboardClient.h"
#include "Support/ur_rtde/Logging.h"
#include "Support/ur_rtde/ScriptClient.h"

namespace ur_rtde {

namespace P = ControlProtocol;

namespace {

using Arguments = std::array<double, P::doubleInputCount>;

// Compared with runtime_state, robot_status_bits and robot_mode in programRunning and
// notRunningReason.
constexpr uint32_t runtimePlaying = 2;
constexpr uint32_t programRunningBit = 2;
constexpr int32_t robotModeRunning = 7;
/// Waiting for a synchronous move or a stop ends after this long even when the
/// arm never reports rest (it should never come to that: the program ends
/// moves itself).
constexpr std::chrono::minutes longestMove{10};

// Drawn from 1 to 0x7FFFFFFF, so the token is always positive; programRunning compares it with the
// token the program reports.
int32_t newSessionToken()
{
	std::random_device device;
	std::uniform_int_distribution<int32_t> distribution(1, 0x7FFFFFFF);
	return distribution(device);
}

// Any NaN or infinity fails; an empty vector passes, so callers check the length as well.
bool allFinite(const std::vector<double>& values)
{
	for (double value : values)
		if (!std::isfinite(value))
			return false;
	return true;
}

// A value outside the enum gets its number, such as "command 42".
std::string commandName(P::Command command)
{
	switch (command)
	{
		case P::Noop: return "noop";
		case P::MoveJ: return "moveJ";
		case P::MoveL: return "moveL";
		case P::StopJ: return "stopJ";
		case P::StopL: return "stopL";
		case P::ForceMode: return "forceMode";
		case P::EndForceMode: return "forceModeStop";
		case P::TeachMode: return "teachMode";
		case P::EndTeachMode: return "endTeachMode";
		case P::Exit: return "exit";
	}
	return "command " + std::to_string(static_cast<int>(command));
}

std::string versionText(const ControllerVersion& version)
{
	return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.bugfix);
}

/// Registers 24 to 47 came with software 3.9 (CB3) and 5.3 (e-Series).
bool hasRegistersForExternalClients(const ControllerVersion& version)
{
	// For example 5.2 fails while 5.3 and 6.0 pass; below 5 only 3.x from 3.9 passes, so 4.x is
	// refused.
	if (version.major >= 5)
		return version.major > 5 || version.minor >= 3;
	return version.major == 3 && version.minor >= 9;
}

/// The dashboard knows "is in remote control" from e-Series software 5.6 on.
bool knowsRemoteControlQuery(const ControllerVersion& version)
{
	// For example 5.5 gives false and 5.6 true; 3.x always gives false, so the remote-control
	// check is skipped there.
	return version.major > 5 || (version.major == 5 && version.minor >= 6);
}

/// A peer's text for a message: printable characters only, and not too long.
std::string quotedAnswer(const std::string& answer)
{
	// Keeps the first 80 characters, replaces control and non-ASCII bytes by '?', and marks cut
	// text with "..."; "tru\n" shows as 'tru?'.
	constexpr size_t longest = 80;
	std::string shown;
	for (char c : answer.substr(0, longest))
		shown += c >= 0x20 && c < 0x7F ? c : '?';
	return "'" + shown + (answer.size() > longest ? "...'" : "'");
}

// Logs and returns false instead of throwing, so moveJ and moveL report bad input as a failed
// command.
bool validMove(const std::string& what, const std::vector<double>& target, double speed, double acceleration)
{
	if (target.size() != 6 || !allFinite(target))
	{
		logMessage(
			LogLevel::Error, what + " needs six finite values, got " + std::to_string(target.size()) + "; nothing was sent");
		return false;
	}
	// Written as !(x > 0.0) so that NaN fails too; the isfinite tests then refuse infinity.
	if (!(speed > 0.0) || !(acceleration > 0.0) || !std::isfinite(speed) || !std::isfinite(acceleration))
	{
		logMessage(LogLevel::Error,
			what + " needs a positive speed and acceleration, got " + std::to_string(speed) + " and " +
				std::to_string(acceleration) + "; nothing was sent");
		return false;
	}
	return true;
}

}  // namespace

// State of one connection to the robot: reconnect replaces it whole, and shared_ptr copies keep it
// alive while a command still uses it.
struct RTDEControlInterface::Session
{
	std::unique_ptr<RtdeConnection> rtde;
	std::unique_ptr<ScriptClient> script;
	// Must equal the program's token register for programRunning to hold.
	int32_t token = 0;
	// Id answered by setupInputs; it is the first byte of every input payload.
	uint8_t inputRecipe = 0;
	/// The sequence number of the last command sent (0: the start-up no-op).
	std::atomic<int32_t> sequence{0};
};

RTDEControlInterface::RTDEControlInterface(std::string hostname, uint16_t flags, int ur_cap_port)
	: RTDEControlInterface(std::move(hostname), flags, ur_cap_port, Options{})
{}

RTDEControlInterface::RTDEControlInterface(std::string hostname, uint16_t flags, int, Options options)
	: m_hostname(std::move(hostname))
	, m_flags(flags)
	, m_options(std::move(options))
{
	// Connecting happens here, so a failed connect throws out of the constructor.
	m_session = connectSession();
}

RTDEControlInterface::~RTDEControlInterface()
{
	// Ends the program through closeSession with endProgram before the connections close.
	disconnect();
}

std::shared_ptr<RTDEControlInterface::Session> RTDEControlInterface::connectSession()
{
	// Ports given in the options win over those derived from the hostname.
	const ControllerPorts ports = m_options.ports ? *m_options.ports : controllerPorts(m_hostname);
	const bool verbose = (m_flags & FLAG_VERBOSE) != 0;
	auto session = std::make_shared<Session>();
	session->rtde = std::make_unique<RtdeConnection>(m_hostname, ports.rtde, m_options.timeouts);
	RtdeConnection& rtde = *session->rtde;
	rtde.connect();
	const ControllerVersion& version = rtde.controllerVersion();
	// Checked before anything is set up, since the commands rely on the registers these versions
	// keep for external clients.
	if (!hasRegistersForExternalClients(version))
		throw std::runtime_error("The controller at " + m_hostname + " runs software " + versionText(version) +
			"; the control interface needs 3.9 (CB3) or 5.3 (e-Series) or later, where the registers 24 to 47 are kept "
			"for external RTDE clients");
	// Only when the program is to be sent and the dashboard can answer the question; older
	// controllers skip the check.
	if ((m_flags & FLAG_UPLOAD_SCRIPT) && m_options.checkRemoteControl && knowsRemoteControlQuery(version))
		requireRemoteControl(ports, version);
	// Status fields plus intOutputCount integer registers from m_registerBase, sent at the
	// controller's highest frequency.
	std::vector<std::string> outputs = {"timestamp", "robot_mode", "safety_mode", "runtime_state", "robot_status_bits"};
	for (int i = 0; i < P::intOutputCount; ++i)
		outputs.push_back("output_int_register_" + std::to_string(m_registerBase + i));
	rtde.setupOutputs(outputs, rtde.maximumFrequency());
	std::vector<std::string> inputs;
	std::vector<DataType> inputTypes;
	for (int i = 0; i < P::intInputCount; ++i)
	{
		inputs.push_back("input_int_register_" + std::to_string(m_registerBase + i));
		inputTypes.push_back(DataType::Int32);
	}
	for (int i = 0; i < P::doubleInputCount; ++i)
	{
		inputs.push_back("input_double_register_" + std::to_string(m_registerBase + i));
		inputTypes.push_back(DataType::Double);
	}
	// All integer registers come first, then all double registers; inputPayload writes its values
	// in this order and must stay in step with it.
	session->inputRecipe = rtde.setupInputs(inputs, inputTypes);
	rtde.start();
	if (verbose)
		logMessage(LogLevel::Info, "RTDE control connection to " + rtde.peer() + " started");

	if (m_flags & FLAG_UPLOAD_SCRIPT)
	{
		session->token = newSessionToken();
		// A no-op with sequence 0 goes out before the program is sent, so the input registers
		// already hold this session's token when it starts.
		rtde.sendInputs(inputPayload(*session, 0, P::Noop, Arguments{}, 0, 0));
		session->script = std::make_unique<ScriptClient>(m_hostname, ports.script, m_options.timeouts.connect);
		session->script->connect();
		session->script->sendProgram(controlProgram(m_registerBase, session->token));
		if (verbose)
			logMessage(LogLevel::Info, "Control program sent to " + m_hostname + ":" + std::to_string(ports.script));
	}
	else
	{
		// Take over a control program that runs already: its token is in the outputs.
		const int tokenRegister = m_registerBase + P::outToken;
		const int statusRegister = m_registerBase + P::outStatus;
		// The result is not checked here: the token is read from whatever state arrived, and the
		// start check below decides.
		rtde.waitFor([&](const RobotState& state) { return (state.getOutput_int_register(statusRegister) & P::Alive) != 0; },
			m_options.programStartTimeout);
		if (const auto state = rtde.state())
			session->token = state->getOutput_int_register(tokenRegister);
		// The adopted token goes back in a no-op with sequence 0, so the inputs match this
		// session.
		rtde.sendInputs(inputPayload(*session, 0, P::Noop, Arguments{}, 0, 0));
	}

	const int acknowledged = m_registerBase + P::outAcknowledged;
	// Started means the program runs with this session's token and has acknowledged sequence 0,
	// the no-op just sent.
	const bool started = rtde.waitFor(
		[&](const RobotState& state) {
			return programRunning(*session, state) && state.getOutput_int_register(acknowledged) == 0;
		},
		m_options.programStartTimeout);
	if (!started)
	{
		// The reason is taken before closing, while the connection still holds the last state.
		const std::string reason = notRunningReason(*session);
		// No Exit is sent, since the program did not start as this session's.
		closeSession(*session, false);
		throw std::runtime_error("The control program did not start on the robot at " + m_hostname + " within " +
			std::to_string(m_options.programStartTimeout.count()) + " ms: " + reason);
	}
	return session;
}

void RTDEControlInterface::requireRemoteControl(const ControllerPorts& ports, const ControllerVersion& version) const
{
	std::string answer;
	try
	{
		DashboardClient dashboard(m_hostname, ports.dashboard, m_options.timeouts.connect);
		dashboard.connect();
		answer = dashboard.command("is in remote control");
	}
	catch (const std::exception& error)
	{
		// Any failure to reach the dashboard stops the connect, so the program is not sent without
		// the answer.
		throw std::runtime_error("Could not ask the dashboard server of the robot at " + m_hostname +
			" whether it is in Remote Control (" + error.what() +
			"); the control program was not sent. Check that the dashboard server is enabled (Settings, Security, "
			"Services on the teach pendant)");
	}
	// Only "true" and "false" are accepted; any other text is refused and quoted in the error.
	if (answer == "true")
		return;
	if (answer == "false")
		throw std::runtime_error("The robot at " + m_hostname +
			" is in Local control and does not run programs sent over the network; "
			"switch it to Remote Control on the teach pendant");
	throw std::runtime_error("The dashboard server of the robot at " + m_hostname + " (software " + versionText(version) +
		") answered " + quotedAnswer(answer) +
		" when asked whether it is in Remote Control, not 'true' or 'false'; the control program was not sent");
}

std::string RTDEControlInterface::notRunningReason(const Session& session) const
{
	// Checks go from coarse to fine (connection, data, robot mode, safety mode, runtime state),
	// and the first that fails names the reason.
	if (!session.rtde->isConnected())
		return "the RTDE connection was lost (" + session.rtde->lostReason() + ")";
	const auto state = session.rtde->state();
	if (!state)
		return "the controller sends no RTDE data";
	const int32_t robotMode = state->getRobot_mode();
	if (robotMode != robotModeRunning)
		return "the arm is not powered on with its brakes released (robot mode " + std::to_string(robotMode) +
			"); power it on and release the brakes";
	const int32_t safetyMode = state->getSafety_mode();
	if (safetyMode != 1 && safetyMode != 2)
		return "the controller is in safety mode " + std::to_string(safetyMode) + "; clear the stop on the teach pendant";
	if (state->getRuntime_state() != runtimePlaying)
		return "the controller runs no program (runtime state " + std::to_string(state->getRuntime_state()) +
			"); check that the robot is in Remote Control and see the controller's log for a script error";
	// Reached when the checks above pass; what remains of programRunning is the status bit, the
	// token and the Alive flag.
	return "another program runs on the controller";
}

void RTDEControlInterface::closeSession(Session& session, bool endProgram)
{
	// Exit needs a live connection; without one the connections are only closed.
	if (endProgram && session.rtde && session.rtde->isConnected())
	{
		// Sent whatever the last package said about the program: a package that
		// is one cycle old must not leave the program running after a disconnect.
		const int32_t sequence = ++session.sequence;
		if (session.rtde->sendInputs(inputPayload(session, sequence, P::Exit, Arguments{}, 0, 0)))
		{
			const int acknowledged = m_registerBase + P::outAcknowledged;
			session.rtde->waitFor(
				[&](const RobotState& current) {
					// Done when the program acknowledges Exit or stops running, or after
					// commandTimeout.
					return current.getOutput_int_register(acknowledged) == sequence || !programRunning(session, current);
				},
				m_options.commandTimeout);
		}
	}
	// Both connections are closed in every case, also after an Exit that timed out.
	if (session.rtde)
		session.rtde->close();
	if (session.script)
		session.script->close();
}

std::shared_ptr<RTDEControlInterface::Session> RTDEControlInterface::session() const
{
	// Returns a copy, so a caller keeps the session alive even if reconnect or disconnect swaps it
	// meanwhile.
	std::lock_guard<std::mutex> lock(m_sessionMutex);
	return m_session;
}

std::vector<uint8_t> RTDEControlInterface::inputPayload(const Session& session, int32_t sequence, int32_t command,
	const Arguments& arguments, int32_t selection, int32_t forceType) const
{
	std::vector<uint8_t> payload;
	// One byte of recipe id, 4 bytes per integer register and 8 per double register.
	payload.reserve(1 + 4 * P::intInputCount + 8 * P::doubleInputCount);
	ByteWriter writer(payload);
	// Order: recipe id, sequence, command, token, selection, force type, then all doubles,
	// matching the input recipe built in connectSession.
	writer.putUInt8(session.inputRecipe);
	writer.putInt32(sequence);
	writer.putInt32(command);
	writer.putInt32(session.token);
	writer.putInt32(selection);
	writer.putInt32(forceType);
	writer.putDoubles(arguments);
	return payload;
}

bool RTDEControlInterface::programRunning(const Session& session, const RobotState& state) const
{
	// All four must hold for the same package: playing runtime state, the program-running status
	// bit, this session's token and the Alive flag.
	return state.getRuntime_state() == runtimePlaying && (state.getRobot_status() & programRunningBit) != 0 &&
		state.getOutput_int_register(m_registerBase + P::outToken) == session.token &&
		(state.getOutput_int_register(m_registerBase + P::outStatus) & P::Alive) != 0;
}

std::optional<int32_t> RTDEControlInterface::execute(
	P::Command command, const Arguments& arguments, int32_t selection, int32_t forceType)
{
	// One command at a time, because a sequence number and the wait for its acknowledgement belong
	// together.
	std::lock_guard<std::mutex> lock(m_commandMutex);
	const auto current = session();
	if (!current || !current->rtde->isConnected())
	{
		logMessage(LogLevel::Error, commandName(command) + " not sent: not connected to the robot at " + m_hostname);
		return std::nullopt;
	}
	const auto state = current->rtde->state();
	if (!state || !programRunning(*current, *state))
	{
		logMessage(LogLevel::Error,
			commandName(command) + " not sent: the control program does not run on the robot at " + m_hostname + " (" +
				notRunningReason(*current) + "); reconnect to start it again");
		return std::nullopt;
	}
	// Atomic pre-increment; the first command after connecting gets 1, since the start-up no-op
	// used 0.
	const int32_t sequence = ++current->sequence;
	if (!current->rtde->sendInputs(inputPayload(*current, sequence, command, arguments, selection, forceType)))
	{
		logMessage(LogLevel::Error, commandName(command) + " not sent: the RTDE connection to " + m_hostname + " is closed");
		return std::nullopt;
	}
	const int acknowledged = m_registerBase + P::outAcknowledged;
	// The wait also ends early when the program stops running, so a true result may still lack the
	// acknowledgement; the check below catches that.
	const bool confirmed = current->rtde->waitFor(
		[&](const RobotState& now) {
			return now.getOutput_int_register(acknowledged) == sequence || !programRunning(*current, now);
		},
		m_options.commandTimeout);
	const auto after = current->rtde->state();
	if (!confirmed || !after || after->getOutput_int_register(acknowledged) != sequence)
	{
		logMessage(LogLevel::Error,
			"The robot at " + m_hostname + " did not confirm " + commandName(command) + " within " +
				std::to_string(m_options.commandTimeout.count()) + " ms (" +
				(current->rtde->isConnected() ? notRunningReason(*current) : "connection lost") + ")");
		return std::nullopt;
	}
	// Read from the same state whose acknowledged register was just checked, so the result belongs
	// to this command.
	const int32_t result = after->getOutput_int_register(m_registerBase + P::outResult);
	// A result other than Ok is logged and still returned; callers compare it with P::Ok.
	if (result != P::Ok)
		logMessage(LogLevel::Warning,
			"The robot at " + m_hostname + " refused " + commandName(command) +
				(result == P::Refused ? " in its current mode (moving or in teach mode)" : ""));
	return result;
}

bool RTDEControlInterface::waitUntilStill(const std::shared_ptr<Session>& current) const
{
	// Done when the program has stopped, or when no motion runs and the program reports steady or
	// force mode; gives up after longestMove.
	return current->rtde->waitFor(
		[&](const RobotState& state) {
			if (!programRunning(*current, state))
				return true;
			const int32_t status = state.getOutput_int_register(m_registerBase + P::outStatus);
			return (status & P::MotionRunning) == 0 && (status & (P::Steady | P::ForceModeActive)) != 0;
		},
		longestMove);
}

bool RTDEControlInterface::moveJ(const std::vector<double>& q, double speed, double acceleration, bool asynchronous)
{
	if (!validMove("moveJ", q, speed, acceleration))
		return false;
	// Zeroed arguments, then the six targets at the front and speed and acceleration at their
	// fixed indices.
	Arguments arguments{};
	std::copy(q.begin(), q.end(), arguments.begin());
	arguments[P::argSpeed] = speed;
	arguments[P::argAcceleration] = acceleration;
	if (execute(P::MoveJ, arguments) != P::Ok)
		return false;
	// Asynchronous calls return once the command is acknowledged; otherwise the result is true
	// only if the arm came to rest and the program still runs.
	return asynchronous || (waitUntilStill(session()) && isProgramRunning());
}

bool RTDEControlInterface::moveL(const std::vector<double>& pose, double speed, double acceleration, bool asynchronous)
{
	if (!validMove("moveL", pose, speed, acceleration))
		return false;
	Arguments arguments{};
	std::copy(pose.begin(), pose.end(), arguments.begin());
	arguments[P::argSpeed] = speed;
	arguments[P::argAcceleration] = acceleration;
	if (execute(P::MoveL, arguments) != P::Ok)
		return false;
	return asynchronous || (waitUntilStill(session()) && isProgramRunning());
}

void RTDEControlInterface::stopJ(double acceleration)
{
	Arguments arguments{};
	// A zero, negative or non-finite deceleration falls back to 2.0; the result is only logged, by
	// execute.
	arguments[0] = acceleration > 0.0 && std::isfinite(acceleration) ? acceleration : 2.0;
	execute(P::StopJ, arguments);
}

void RTDEControlInterface::stopL(double acceleration)
{
	Arguments arguments{};
	// Same fallback as stopJ, with 10.0.
	arguments[0] = acceleration > 0.0 && std::isfinite(acceleration) ? acceleration : 10.0;
	execute(P::StopL, arguments);
}

bool RTDEControlInterface::forceMode(const std::vector<double>& task_frame, const std::vector<int>& selection_vector,
	const std::vector<double>& wrench, int type, const std::vector<double>& limits)
{
	// Lengths and finiteness are checked first, so the loop below may index all four vectors.
	bool valid = task_frame.size() == 6 && selection_vector.size() == 6 && wrench.size() == 6 && limits.size() == 6 &&
		allFinite(task_frame) && allFinite(wrench) && allFinite(limits) && type >= 1 && type <= 3;
	int32_t selection = 0;
	for (size_t i = 0; valid && i < 6; ++i)
	{
		// Each selection value must be 0 or 1 and each limit not negative, and the loop stops at
		// the first bad index; {1,0,1,0,0,0} gives selection 0b101 = 5.
		valid = (selection_vector[i] == 0 || selection_vector[i] == 1) && limits[i] >= 0.0;
		if (selection_vector[i] == 1)
			selection |= 1 << i;
	}
	if (!valid)
	{
		logMessage(LogLevel::Error,
			"forceMode needs a task frame, selection vector (0 or 1), wrench and limits (not negative) of six finite values "
			"each, "
			"and a type of 1, 2 or 3; nothing was sent");
		return false;
	}
	Arguments arguments{};
	std::copy(task_frame.begin(), task_frame.end(), arguments.begin());
	// Wrench and limits go to their fixed offsets after the task frame.
	std::copy(wrench.begin(), wrench.end(), arguments.begin() + P::argWrench);
	std::copy(limits.begin(), limits.end(), arguments.begin() + P::argLimits);
	return execute(P::ForceMode, arguments, selection, type) == P::Ok;
}

bool RTDEControlInterface::forceModeStop()
{
	return execute(P::EndForceMode, Arguments{}) == P::Ok;
}

bool RTDEControlInterface::teachMode()
{
	return execute(P::TeachMode, Arguments{}) == P::Ok;
}

bool RTDEControlInterface::endTeachMode()
{
	return execute(P::EndTeachMode, Arguments{}) == P::Ok;
}

bool RTDEControlInterface::isSteady() const
{
	const auto current = session();
	if (!current || !current->rtde->isConnected())
		return false;
	const auto state = current->rtde->state();
	if (!state)
		return false;
	// One copy, so that every value below comes from the same package.
	const RobotState snapshot(*state);
	if (!programRunning(*current, snapshot))
		return false;
	// Rest reported for an older command does not count: the last command sent must already be
	// acknowledged.
	if (snapshot.getOutput_int_register(m_registerBase + P::outAcknowledged) != current->sequence)
		return false;
	const int32_t status = snapshot.getOutput_int_register(m_registerBase + P::outStatus);
	return (status & P::MotionRunning) == 0 && (status & (P::Steady | P::ForceModeActive)) != 0;
}

bool RTDEControlInterface::isProgramRunning() const
{
	const auto current = session();
	if (!current || !current->rtde->isConnected())
		return false;
	const auto state = current->rtde->state();
	// The state is copied once, so every value tested comes from one package.
	return state && programRunning(*current, RobotState(*state));
}

bool RTDEControlInterface::isConnected() const
{
	const auto current = session();
	return current && current->rtde->isConnected();
}

bool RTDEControlInterface::reconnect()
{
	// The command lock keeps any command from running on the old session while it is replaced.
	std::lock_guard<std::mutex> lock(m_commandMutex);
	std::shared_ptr<Session> previous;
	{
		std::lock_guard<std::mutex> sessionLock(m_sessionMutex);
		// m_session stays empty while the new connection is set up, so isConnected and commands
		// see no session meanwhile.
		previous = std::move(m_session);
	}
	if (previous)
		closeSession(*previous, false);
	try
	{
		auto fresh = connectSession();
		std::lock_guard<std::mutex> sessionLock(m_sessionMutex);
		m_session = std::move(fresh);
		return true;
	}
	catch (const std::exception& error)
	{
		// On failure the interface has no session until a later reconnect succeeds.
		logMessage(LogLevel::Error, std::string("Could not reconnect the control interface: ") + error.what());
		return false;
	}
}

void RTDEControlInterface::disconnect()
{
	std::lock_guard<std::mutex> lock(m_commandMutex);
	std::shared_ptr<Session> previous;
	{
		std::lock_guard<std::mutex> sessionLock(m_sessionMutex);
		previous = std::move(m_session);
	}
	if (previous)
		closeSession(*previous, true);
}

}  // namespace ur_rtde
