/*
 * Implements the RTDE server. Each accepted connection becomes a Session whose bytes are framed by
 * a PackageAssembler, and onPackage routes each package to version, setup, start, pause or input
 * data handling, replying on the same connection. Output names are checked against a fixed table
 * plus register patterns. Input names are checked for type, for fieldbus use and for a live owner
 * recorded in m_inputOwners. stream, run once per tick under the state's mutex, encodes each
 * started session's recipe from the shared state. inject and pump feed test bytes to the started
 * sessions in rounds paced by a timer.
 */
#include "Support/ur_rtde/simulation/RtdeServer.h"

#include <algorithm>
#include <optional>

#include <boost/asio/steady_timer.hpp>

#include "Support/ur_rtde/ByteReader.h"
#include "Support/ur_rtde/ByteWriter.h"
#include "Support/ur_rtde/PackageAssembler.h"
#include "Support/ur_rtde/RtdeTypes.h"
#include "Support/ur_rtde/TextMessage.h"
#include "Support/ur_rtde/simulation/ClientConnection.h"

namespace ur_rtde {
namespace simulation {

namespace {

// An injection tops each client's queue up to a quarter of the connection's backlog limit and no
// further.
constexpr size_t injectionBacklog = ClientConnection::backlogLimit / 4;
// The wait between two pump rounds.
constexpr auto injectionPause = std::chrono::milliseconds(1);
/// Input recipe ids are one byte; 0 and 1 mean none and the output recipe.
constexpr size_t inputRecipeLimit = 254;

/// n for "<prefix>n", n in 0 … 47.
std::optional<int> registerIndex(const std::string& name, const std::string& prefix)
{
	// The name must be longer than the prefix and start with it, so the bare prefix is not a
	// register.
	if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
		return std::nullopt;
	const std::string digits = name.substr(prefix.size());
	// Only one or two digits pass, so stoi never sees a sign, a space or an overflowing number.
	// For example, "output_int_register_05" gives 5, while "output_int_register_48" passes here
	// and fails the range test below.
	if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
		return std::nullopt;
	const int index = std::stoi(digits);
	return index < ControllerState::registerCount ? std::optional<int>(index) : std::nullopt;
}

// An input register of either kind; the speed slider inputs are not registers and give none.
std::optional<int> inputRegisterIndex(const std::string& name)
{
	if (const auto index = registerIndex(name, "input_int_register_"))
		return index;
	return registerIndex(name, "input_double_register_");
}

// The output names that have a fixed type; register names are matched by pattern in outputType
// instead.
const std::map<std::string, DataType>& outputTable()
{
	static const std::map<std::string, DataType> table = {
		{"timestamp", DataType::Double},
		{"target_q", DataType::Vector6d},
		{"target_qd", DataType::Vector6d},
		{"actual_q", DataType::Vector6d},
		{"actual_qd", DataType::Vector6d},
		{"actual_TCP_pose", DataType::Vector6d},
		{"actual_TCP_speed", DataType::Vector6d},
		{"actual_TCP_force", DataType::Vector6d},
		{"target_TCP_pose", DataType::Vector6d},
		{"target_TCP_speed", DataType::Vector6d},
		{"robot_mode", DataType::Int32},
		{"joint_mode", DataType::Vector6Int32},
		{"safety_mode", DataType::Int32},
		{"safety_status", DataType::Int32},
		{"safety_status_bits", DataType::UInt32},
		{"runtime_state", DataType::UInt32},
		{"robot_status_bits", DataType::UInt32},
		{"speed_scaling", DataType::Double},
		{"target_speed_fraction", DataType::Double},
		{"actual_digital_input_bits", DataType::UInt64},
		{"actual_digital_output_bits", DataType::UInt64},
		{"tool_analog_input_types", DataType::UInt32},
		{"tool_analog_input0", DataType::Double},
		{"tool_analog_input1", DataType::Double},
	};
	return table;
}

std::optional<DataType> outputType(const std::string& name)
{
	const auto found = outputTable().find(name);
	if (found != outputTable().end())
		return found->second;
	// Input registers are also accepted as outputs and read back from the input arrays.
	if (registerIndex(name, "output_int_register_") || registerIndex(name, "input_int_register_"))
		return DataType::Int32;
	if (registerIndex(name, "output_double_register_") || registerIndex(name, "input_double_register_"))
		return DataType::Double;
	return std::nullopt;
}

std::optional<DataType> inputType(const std::string& name)
{
	if (registerIndex(name, "input_int_register_"))
		return DataType::Int32;
	if (registerIndex(name, "input_double_register_"))
		return DataType::Double;
	if (name == "speed_slider_mask")
		return DataType::UInt32;
	if (name == "speed_slider_fraction")
		return DataType::Double;
	return std::nullopt;
}

std::array<double, 6> toArray(const JointVector& values)
{
	return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

/// Encodes one output variable from the current state (state's mutex held).
void encodeOutput(const std::string& name, DataType type, const ControllerState& state, const CommandInterpreter& interpreter,
	ByteWriter& writer)
{
	// Names are tried in turn, and target and actual variants share one source. actual_TCP_force
	// is all zeros. A known name with no branch of its own, such as actual_digital_input_bits,
	// falls to the last branch and is written as zeros of its type's size.
	const SimulatedArm& arm = state.arm;
	// Asked for once, because runtime_state and robot_status_bits both depend on it.
	const bool running = interpreter.programRunning();
	if (name == "timestamp")
		writer.putDouble(state.timestamp);
	else if (name == "target_q" || name == "actual_q")
		writer.putDoubles(toArray(arm.q()));
	else if (name == "target_qd" || name == "actual_qd")
		writer.putDoubles(toArray(arm.qd()));
	else if (name == "actual_TCP_pose" || name == "target_TCP_pose")
		writer.putDoubles(transformToPose(arm.tcp()));
	else if (name == "actual_TCP_speed" || name == "target_TCP_speed")
		writer.putDoubles(arm.tcpSpeed());
	else if (name == "actual_TCP_force")
		writer.putDoubles(std::array<double, 6>{});
	else if (name == "robot_mode")
		writer.putInt32(state.robotMode);
	else if (name == "joint_mode")
		for (int i = 0; i < 6; ++i)
			writer.putInt32(state.robotMode == 7 ? 253 : state.robotMode == 5 ? 255 : 239);
	else if (name == "safety_mode" || name == "safety_status")
		writer.putInt32(state.safetyMode);
	else if (name == "safety_status_bits")
		writer.putUInt32(safetyStatusBits(state.safetyMode));
	else if (name == "runtime_state")
		writer.putUInt32(state.runtimeOverride ? *state.runtimeOverride : (running ? 2u : 1u));
	else if (name == "robot_status_bits")
		writer.putUInt32((state.robotMode >= 4 ? 1u : 0u) | (running ? 2u : 0u) | (interpreter.teachModeActive() ? 4u : 0u));
	else if (name == "speed_scaling" || name == "target_speed_fraction")
		writer.putDouble(1.0);
	else if (name == "tool_analog_input_types")
		writer.putUInt32(state.toolAnalogTypes);
	else if (name == "tool_analog_input0")
		writer.putDouble(state.toolAnalog0);
	else if (name == "tool_analog_input1")
		writer.putDouble(state.toolAnalog1);
	else if (const auto index = registerIndex(name, "output_int_register_"))
		writer.putInt32(state.outInt[static_cast<size_t>(*index)]);
	else if (const auto index = registerIndex(name, "output_double_register_"))
		writer.putDouble(state.outDouble[static_cast<size_t>(*index)]);
	else if (const auto index = registerIndex(name, "input_int_register_"))
		writer.putInt32(state.inInt[static_cast<size_t>(*index)]);
	else if (const auto index = registerIndex(name, "input_double_register_"))
		writer.putDouble(state.inDouble[static_cast<size_t>(*index)]);
	else
		for (size_t i = 0; i < dataTypeSize(type); ++i)
			writer.putUInt8(0);
}

}  // namespace

// Per connection state: the negotiated protocol, the output recipe and its decimation, whether
// streaming is on, and the input recipes by id. payload is reused for every package the assembler
// yields.
struct RtdeServer::Session : std::enable_shared_from_this<Session>
{
	explicit Session(boost::asio::ip::tcp::socket socket)
		: connection(std::make_shared<ClientConnection>(std::move(socket)))
	{}

	std::shared_ptr<ClientConnection> connection;
	PackageAssembler assembler;
	std::vector<uint8_t> payload;
	// Stays 1 until a request for version 2 is accepted. Version 2 adds a frequency to the outputs
	// request and a leading byte to outputs replies and data packages.
	uint16_t protocol = 1;
	bool started = false;
	std::vector<std::string> outputNames;
	std::vector<DataType> outputTypes;
	// Start is refused while this is false; it is true only when there is at least one output name
	// and every name is known.
	bool outputValid = false;
	// stream sends only on ticks that are a multiple of this.
	int decimation = 1;
	std::map<uint8_t, std::vector<std::pair<std::string, DataType>>> inputRecipes;
};

/// Bytes to send a number of times to one client, a backlog's worth at a time.
struct RtdeServer::Injection
{
	Injection(boost::asio::io_context& io, std::vector<uint8_t> bytes, size_t repeat, std::function<void()> done)
		: bytes(std::move(bytes))
		, remaining(repeat)
		, done(std::move(done))
		, timer(io)
	{}

	std::vector<uint8_t> bytes;
	size_t remaining;
	std::function<void()> done;
	boost::asio::steady_timer timer;
	// The sessions started when inject was called, held weakly so that a client closed since then
	// is skipped.
	std::vector<std::weak_ptr<Session>> targets;
};

RtdeServer::RtdeServer(boost::asio::io_context& io, uint16_t port, ControllerState& state, const CommandInterpreter& interpreter)
	: m_state(state)
	, m_interpreter(interpreter)
	, m_io(io)
	, m_listener(io, port)
{
	// Clients are accepted from construction on, on the io_context's thread.
	m_listener.accept([this](boost::asio::ip::tcp::socket socket) { accept(std::move(socket)); });
}

RtdeServer::~RtdeServer() = default;

void RtdeServer::accept(boost::asio::ip::tcp::socket socket)
{
	auto session = std::make_shared<Session>(std::move(socket));
	m_sessions.push_back(session);
	const Session* raw = session.get();
	session->connection->start(
		[this, weak = std::weak_ptr<Session>(session)](const uint8_t* data, size_t size) {
			const auto self = weak.lock();
			if (!self)
				return;
			self->assembler.append(data, size);
			uint8_t type = 0;
			// Packages are handled only while the connection stays open; if handling closes it,
			// the packages still in the assembler are left alone.
			while (self->connection->isOpen() && self->assembler.next(type, self->payload))
				onPackage(*self, type, self->payload);
		},
		[this, raw](const std::string& reason) {
			// Only a non-empty reason is logged. The session leaves m_sessions, and inputRefusal
			// no longer counts it as an owner once its connection is closed.
			if (!reason.empty())
			{
				std::lock_guard<std::mutex> lock(m_state.mutex);
				m_state.log.add("closing an RTDE client: " + reason);
			}
			m_sessions.erase(
				std::remove_if(m_sessions.begin(), m_sessions.end(), [raw](const auto& s) { return s.get() == raw; }),
				m_sessions.end());
		});
}

void RtdeServer::sendPackage(Session& session, uint8_t type, const std::vector<uint8_t>& payload)
{
	session.connection->send(encodePackage(type, payload));
}

void RtdeServer::sendTextMessage(Session& session, const std::string& text, uint8_t level)
{
	sendPackage(session, static_cast<uint8_t>(PackageType::TextMessage), TextMessage{text, "simulator", level}.encode());
}

void RtdeServer::onPackage(Session& session, uint8_t type, const std::vector<uint8_t>& payload)
{
	std::vector<uint8_t> reply;
	ByteWriter writer(reply);
	switch (static_cast<PackageType>(type))
	{
		case PackageType::RequestProtocolVersion:
		{
			// Versions other than 1 and 2 are answered with 0 and leave the current protocol in
			// force.
			const uint16_t version = ByteReader(payload.data(), payload.size()).getUInt16();
			const bool accepted = version == 1 || version == 2;
			if (accepted)
				session.protocol = version;
			writer.putUInt8(accepted ? 1 : 0);
			break;
		}
		case PackageType::GetUrControlVersion:
		{
			const ControllerVersion& version = m_state.options.version;
			writer.putUInt32(version.major);
			writer.putUInt32(version.minor);
			writer.putUInt32(version.bugfix);
			writer.putUInt32(version.build);
			break;
		}
		// These handlers send their own replies, or none, so they return before the common send
		// below.
		case PackageType::ControlPackageSetupOutputs: setupOutputs(session, payload); return;
		case PackageType::ControlPackageSetupInputs: setupInputs(session, payload); return;
		case PackageType::ControlPackageStart:
			// Without a valid output recipe the answer is 0 and the session stays stopped.
			session.started = session.outputValid;
			writer.putUInt8(session.started ? 1 : 0);
			break;
		case PackageType::ControlPackagePause:
			session.started = false;
			writer.putUInt8(1);
			break;
		case PackageType::DataPackage: onInputData(session, payload); return;
		// Text messages from a client are taken without reply.
		case PackageType::TextMessage: return;
		default:
			// An unknown type gets an error text message, not a package of its own type.
			sendTextMessage(session, "unknown package type " + std::to_string(type), static_cast<uint8_t>(MessageLevel::Error));
			return;
	}
	sendPackage(session, type, reply);
}

void RtdeServer::setupOutputs(Session& session, const std::vector<uint8_t>& payload)
{
	ByteReader reader(payload.data(), payload.size());
	// The highest frequency allowed: 500 from major version 5 up, 125 below it.
	const double maximum = m_state.options.version.major >= 5 ? 500.0 : 125.0;
	double frequency = maximum;
	// Protocol 1 carries no frequency and so streams at the highest allowed one.
	if (session.protocol == 2)
		frequency = reader.getDouble();
	frequency = std::clamp(frequency, 1.0, maximum);
	// 500 divided by the clamped frequency, rounded to the nearest whole number: 125 gives 4, 300
	// gives 2 (1.67 plus 0.5, cut to 2), 1 gives 500 and 500 gives 1.
	session.decimation = std::max(1, static_cast<int>(500.0 / frequency + 0.5));
	session.outputNames = splitVariableList(reader.getRemainingText());
	session.outputTypes.clear();
	// An empty list or any unknown name makes the recipe invalid. outputTypes keeps only the known
	// names, while the reply lists a type or NOT_FOUND for every name, in order.
	session.outputValid = !session.outputNames.empty();
	std::vector<std::string> typeNames;
	for (const std::string& name : session.outputNames)
	{
		const auto found = outputType(name);
		if (found)
			session.outputTypes.push_back(*found);
		else
			session.outputValid = false;
		typeNames.push_back(found ? dataTypeName(*found) : "NOT_FOUND");
	}
	std::vector<uint8_t> reply;
	ByteWriter writer(reply);
	// In protocol 2 the reply starts with the output recipe id, 1.
	if (session.protocol == 2)
		writer.putUInt8(1);
	writer.putText(joinVariableList(typeNames));
	sendPackage(session, static_cast<uint8_t>(PackageType::ControlPackageSetupOutputs), reply);
}

const char* RtdeServer::inputRefusal(const Session& session, const std::string& name) const
{
	// Checked in this order: unknown name, then fieldbus, then owner. With the fieldbus on,
	// input_int_register_5 is IN_USE while input_int_register_30 is not.
	if (!inputType(name))
		return "NOT_FOUND";
	const auto index = inputRegisterIndex(name);
	if (m_state.fieldbus && index && *index < ControllerState::fieldbusRegisterCount)
		return "IN_USE";
	const auto owner = m_inputOwners.find(name);
	const auto ownerSession = owner != m_inputOwners.end() ? owner->second.lock() : nullptr;
	// A name whose owner is gone or closed is free again; the session that holds it may name it
	// again in a later recipe.
	if (ownerSession && ownerSession.get() != &session && ownerSession->connection->isOpen())
		return "IN_USE";
	return nullptr;
}

void RtdeServer::setupInputs(Session& session, const std::vector<uint8_t>& payload)
{
	const std::vector<std::string> names = splitVariableList(ByteReader(payload.data(), payload.size()).getRemainingText());
	std::vector<std::string> typeNames;
	std::vector<std::pair<std::string, DataType>> recipe;
	// A recipe that names nothing is refused and answered with id 0.
	bool valid = !names.empty();
	uint8_t id = 0;
	{
		// fieldbus and the log are shared state, so the checks run under the mutex.
		std::lock_guard<std::mutex> lock(m_state.mutex);
		for (const std::string& name : names)
		{
			if (const char* refusal = inputRefusal(session, name))
			{
				typeNames.push_back(refusal);
				valid = false;
				continue;
			}
			const DataType type = *inputType(name);
			typeNames.push_back(dataTypeName(type));
			recipe.emplace_back(name, type);
		}
		// Ids start at 2, so 254 recipes take ids 2 to 255; one more would not fit in the byte.
		if (valid && session.inputRecipes.size() >= inputRecipeLimit)
		{
			m_state.log.add("input recipe refused: a client has set up " + std::to_string(inputRecipeLimit) + " already");
			valid = false;
		}
	}
	if (valid)
	{
		// Recipes are never removed here, so their count gives the next id: the first recipe gets
		// 2, the second 3.
		id = static_cast<uint8_t>(2 + session.inputRecipes.size());
		session.inputRecipes[id] = recipe;
		for (const auto& entry : recipe)
			m_inputOwners[entry.first] = session.shared_from_this();
	}
	std::vector<uint8_t> reply;
	ByteWriter writer(reply);
	// id stays 0 for a refused recipe, and the reply still names a type or refusal for each input.
	writer.putUInt8(id);
	writer.putText(joinVariableList(typeNames));
	sendPackage(session, static_cast<uint8_t>(PackageType::ControlPackageSetupInputs), reply);
}

void RtdeServer::onInputData(Session& session, const std::vector<uint8_t>& payload)
{
	// An empty package reads as id 0, which no recipe has, so it gets the unknown recipe message.
	const uint8_t id = payload.empty() ? 0 : payload[0];
	const auto recipe = session.inputRecipes.find(id);
	if (recipe == session.inputRecipes.end())
	{
		sendTextMessage(
			session, "data package for unknown input recipe " + std::to_string(id), static_cast<uint8_t>(MessageLevel::Error));
		return;
	}
	// One byte for the id plus each variable's size. A package of any other length is refused
	// before a register is written.
	size_t expected = 1;
	for (const auto& entry : recipe->second)
		expected += dataTypeSize(entry.second);
	if (payload.size() != expected)
	{
		sendTextMessage(session, "data package of wrong length for input recipe " + std::to_string(id),
			static_cast<uint8_t>(MessageLevel::Error));
		return;
	}
	ByteReader reader(payload.data() + 1, payload.size() - 1);
	// Registers are written under the mutex; the speed slider values are read past and dropped.
	std::lock_guard<std::mutex> lock(m_state.mutex);
	for (const auto& [name, type] : recipe->second)
	{
		if (const auto index = registerIndex(name, "input_int_register_"))
			m_state.inInt[static_cast<size_t>(*index)] = reader.getInt32();
		else if (const auto index = registerIndex(name, "input_double_register_"))
			m_state.inDouble[static_cast<size_t>(*index)] = reader.getDouble();
		else
			reader.skip(dataTypeSize(type));
	}
}

void RtdeServer::stream(uint64_t tick)
{
	const auto sessions = m_sessions;  // a full backlog closes a session, which edits the list
	for (const auto& session : sessions)
	{
		// With decimation 4, a session gets ticks 0, 4, 8 and so on.
		if (!session->started || tick % static_cast<uint64_t>(session->decimation) != 0)
			continue;
		std::vector<uint8_t> payload;
		payload.reserve(512);
		ByteWriter writer(payload);
		// Protocol 2 data packages start with the output recipe id, 1.
		if (session->protocol == 2)
			writer.putUInt8(1);
		for (size_t i = 0; i < session->outputNames.size(); ++i)
			encodeOutput(session->outputNames[i], session->outputTypes[i], m_state, m_interpreter, writer);
		sendPackage(*session, static_cast<uint8_t>(PackageType::DataPackage), payload);
		// Counts packages over all sessions together.
		++m_state.packagesSent;
	}
}

void RtdeServer::inject(std::vector<uint8_t> bytes, size_t repeat, std::function<void()> done)
{
	// The targets are fixed here, so a session started later gets none of these bytes.
	auto injection = std::make_shared<Injection>(m_io, std::move(bytes), repeat, std::move(done));
	for (const auto& session : m_sessions)
		if (session->started)
			injection->targets.push_back(session);
	pump(injection);
}

void RtdeServer::pump(const std::shared_ptr<Injection>& injection)
{
	// Each round tops every client's queue up to the injection backlog with the
	// same number of copies, so that all clients get every copy in order.
	size_t room = injection->remaining;
	// room begins at the copies still to send and drops to what the fullest open target can take.
	bool anyOpen = false;
	for (const auto& target : injection->targets)
		if (const auto session = target.lock(); session && session->connection->isOpen())
		{
			anyOpen = true;
			const size_t queued = session->connection->queuedBytes();
			const size_t free = injectionBacklog > queued ? injectionBacklog - queued : 0;
			const size_t copies = free / std::max<size_t>(1, injection->bytes.size());
			// An empty queue takes at least one copy, so bytes longer than the backlog still go
			// out one copy per round. With 100 bytes, a backlog of 1000 and 250 queued, free is
			// 750 and 7 copies fit.
			room = std::min(room, queued == 0 ? std::max<size_t>(1, copies) : copies);
		}
	// When no target is open, the injection ends at once, and done is still called.
	if (!anyOpen)
		injection->remaining = 0;
	if (room > 0)
	{
		std::vector<uint8_t> chunk;
		chunk.reserve(room * injection->bytes.size());
		for (size_t i = 0; i < room; ++i)
			chunk.insert(chunk.end(), injection->bytes.begin(), injection->bytes.end());
		// Every open target gets the same chunk, so all of them see the copies in the same order.
		for (const auto& target : injection->targets)
			if (const auto session = target.lock(); session && session->connection->isOpen())
				session->connection->send(chunk);
		injection->remaining -= room;
	}
	if (injection->remaining == 0)
	{
		// Called once all copies are queued; with repeat 0 it runs in the first round.
		injection->done();
		return;
	}
	// Otherwise another round follows the pause, even when no copy fit in this one. The handler's
	// shared pointer keeps the Injection alive until then.
	injection->timer.expires_after(injectionPause);
	injection->timer.async_wait([this, injection](const boost::system::error_code& error) {
		// On a timer error the chain stops, and done is not called.
		if (!error)
			pump(injection);
	});
}

void RtdeServer::sendTextMessage(const std::string& text, uint8_t level)
{
	// A copy is walked because sending may close a session, which edits m_sessions.
	const auto sessions = m_sessions;
	for (const auto& session : sessions)
		sendTextMessage(*session, text, level);
}

void RtdeServer::dropClients()
{
	// A copy is walked because each close handler erases its session from m_sessions.
	const auto sessions = m_sessions;
	for (const auto& session : sessions)
		session->connection->close();
}

}  // namespace simulation
}  // namespace ur_rtde
