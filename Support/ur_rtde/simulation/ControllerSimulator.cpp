#include "Support/ur_rtde/simulation/ControllerSimulator.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "Support/ur_rtde/ByteReader.h"
#include "Support/ur_rtde/ByteWriter.h"
#include "Support/ur_rtde/ControlProgram.h"
#include "Support/ur_rtde/ControlProtocol.h"
#include "Support/ur_rtde/PackageAssembler.h"
#include "Support/ur_rtde/simulation/SimulatedArm.h"

namespace ur_rtde {
namespace simulation {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
namespace P = ControlProtocol;

namespace {

constexpr double tickSeconds = 0.002;
constexpr auto tickPeriod = std::chrono::microseconds(2000);
/// A client that lets this much unsent data pile up has stopped reading.
constexpr size_t writeBacklogLimit = 1 << 20;
constexpr int registerCount = 48;

/// n for "<prefix>n", n in 0 … 47.
std::optional<int> registerIndex(const std::string& name, const std::string& prefix)
{
	if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
		return std::nullopt;
	const std::string digits = name.substr(prefix.size());
	if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
		return std::nullopt;
	const int index = std::stoi(digits);
	return index < registerCount ? std::optional<int>(index) : std::nullopt;
}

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

bool isStopMode(int32_t safetyMode)
{
	return safetyMode != 1 && safetyMode != 2;
}

uint32_t safetyStatusBits(int32_t mode)
{
	uint32_t bits = 0;
	const auto set = [&bits](int bit) { bits |= 1u << bit; };
	switch (mode)
	{
		case 1: set(0); break;
		case 2: set(1); break;
		case 3: set(2); break;
		case 4: set(3); break;
		case 5: set(4); break;
		case 6:
			set(5);
			set(7);
			break;
		case 7:
			set(6);
			set(7);
			break;
		case 8: set(8); break;
		case 9: set(9); break;
		default: break;
	}
	if (mode == 3 || mode == 5 || mode == 6 || mode == 7 || mode == 12 || mode == 13)
		set(10);
	return bits;
}

std::array<double, 6> toArray(const JointVector& values)
{
	return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

}  // namespace

struct ControllerSimulator::Impl
{
	struct Session : std::enable_shared_from_this<Session>
	{
		enum class Kind
		{
			Rtde,
			Script,
			Dashboard
		};

		Session(Impl& owner, tcp::socket socket, Kind kind)
			: owner(owner)
			, socket(std::move(socket))
			, kind(kind)
		{}

		Impl& owner;
		tcp::socket socket;
		Kind kind;
		std::array<uint8_t, 4096> buffer{};
		std::deque<std::vector<uint8_t>> writeQueue;
		size_t queuedBytes = 0;
		bool open = true;

		// RTDE
		PackageAssembler assembler;
		uint16_t protocol = 1;
		bool started = false;
		std::vector<std::string> outputNames;
		std::vector<DataType> outputTypes;
		bool outputValid = false;
		int decimation = 1;
		std::map<uint8_t, std::vector<std::pair<std::string, DataType>>> inputRecipes;
		std::vector<uint8_t> payload;

		// Script and dashboard
		std::string text;
		std::string program;
		bool inProgram = false;
	};

	Options options;
	UrKinematics kinematics;
	asio::io_context io;
	tcp::acceptor rtdeAcceptor{io};
	tcp::acceptor scriptAcceptor{io};
	tcp::acceptor dashboardAcceptor{io};
	asio::steady_timer tickTimer{io};
	std::chrono::steady_clock::time_point nextTick;
	std::thread thread;
	ControllerPorts boundPorts;
	std::vector<std::shared_ptr<Session>> sessions;  // simulator thread only
	uint64_t tickCount = 0;

	mutable std::mutex mutex;
	// Everything below is guarded by mutex.
	SimulatedArm arm;
	double timestamp = 0.0;
	int32_t robotMode = 7;
	int32_t safetyMode = 1;
	std::optional<uint32_t> runtimeOverride;
	uint32_t toolAnalogTypes = 0;
	double toolAnalog0 = 4.0;
	double toolAnalog1 = 4.0;
	bool remoteControl = true;
	std::array<int32_t, registerCount> inInt{};
	std::array<double, registerCount> inDouble{};
	std::array<int32_t, registerCount> outInt{};
	std::array<double, registerCount> outDouble{};
	std::map<std::string, std::weak_ptr<Session>> inputOwners;
	std::chrono::steady_clock::time_point stallUntil{};
	uint64_t packagesSent = 0;
	std::vector<std::string> log;
	std::vector<ExecutedCommand> executed;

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
		std::optional<std::pair<int32_t, std::array<double, 18>>> pendingMove;
	};
	std::optional<ResidentProgram> program;
	/// A newly sent control program, started once the arm stands still.
	std::optional<ControlProgramIdentity> pendingProgram;

	explicit Impl(Options opts)
		: options(std::move(opts))
		, kinematics(UrKinematics::byName(options.model) ? *UrKinematics::byName(options.model)
														 : throw std::runtime_error("Unknown UR model '" + options.model + "'"))
		, arm(kinematics, options.home)
		, remoteControl(options.remoteControl)
	{}

	void addLog(const std::string& line) { log.push_back(line); }

	// ---- networking (simulator thread) ----

	void listen(tcp::acceptor& acceptor, uint16_t port)
	{
		const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
		acceptor.open(endpoint.protocol());
		acceptor.set_option(tcp::acceptor::reuse_address(true));
		acceptor.bind(endpoint);
		acceptor.listen();
	}

	void accept(tcp::acceptor& acceptor, Session::Kind kind)
	{
		acceptor.async_accept([this, &acceptor, kind](const error_code& error, tcp::socket socket) {
			if (error)
				return;
			error_code ignored;
			socket.set_option(tcp::no_delay(true), ignored);
			auto session = std::make_shared<Session>(*this, std::move(socket), kind);
			sessions.push_back(session);
			if (kind == Session::Kind::Dashboard)
				sendText(*session, "Connected: Universal Robots Dashboard Server\n");
			read(session);
			accept(acceptor, kind);
		});
	}

	void read(const std::shared_ptr<Session>& session)
	{
		session->socket.async_read_some(asio::buffer(session->buffer), [this, session](const error_code& error, size_t size) {
			if (error || !session->open)
			{
				closeSession(*session);
				return;
			}
			try
			{
				if (session->kind == Session::Kind::Rtde)
					onRtdeBytes(*session, size);
				else
					onTextBytes(*session, size);
			}
			catch (const std::exception& exception)
			{
				std::lock_guard<std::mutex> lock(mutex);
				addLog(std::string("closing a client connection: ") + exception.what());
				closeSession(*session);
			}
			if (session->open)
				read(session);
		});
	}

	void send(Session& session, std::vector<uint8_t> bytes)
	{
		if (!session.open)
			return;
		session.queuedBytes += bytes.size();
		if (session.queuedBytes > writeBacklogLimit)
		{
			closeSession(session);
			return;
		}
		session.writeQueue.push_back(std::move(bytes));
		if (session.writeQueue.size() == 1)
			writeNext(session.shared_from_this());
	}

	void sendText(Session& session, const std::string& text) { send(session, std::vector<uint8_t>(text.begin(), text.end())); }

	void writeNext(const std::shared_ptr<Session>& session)
	{
		asio::async_write(
			session->socket, asio::buffer(session->writeQueue.front()), [this, session](const error_code& error, size_t) {
				if (error || !session->open)
				{
					closeSession(*session);
					session->writeQueue.clear();
					return;
				}
				session->queuedBytes -= session->writeQueue.front().size();
				session->writeQueue.pop_front();
				if (!session->writeQueue.empty())
					writeNext(session);
			});
	}

	void closeSession(Session& session)
	{
		if (!session.open)
			return;
		session.open = false;
		error_code ignored;
		session.socket.shutdown(tcp::socket::shutdown_both, ignored);
		session.socket.close(ignored);
		// The write queue is left to the pending write's handler, which sees the
		// session closed: its front element may still be in flight.
		sessions.erase(
			std::remove_if(sessions.begin(), sessions.end(), [&](const auto& s) { return s.get() == &session; }), sessions.end());
	}

	// ---- RTDE ----

	void sendPackage(Session& session, PackageType type, const std::vector<uint8_t>& payload)
	{
		send(session, encodePackage(static_cast<uint8_t>(type), payload));
	}

	void sendTextMessage(Session& session, const std::string& message, uint8_t level)
	{
		std::vector<uint8_t> payload;
		ByteWriter writer(payload);
		const std::string text = message.substr(0, 255);
		writer.putUInt8(static_cast<uint8_t>(text.size()));
		writer.putText(text);
		const std::string source = "simulator";
		writer.putUInt8(static_cast<uint8_t>(source.size()));
		writer.putText(source);
		writer.putUInt8(level);
		sendPackage(session, PackageType::TextMessage, payload);
	}

	void onRtdeBytes(Session& session, size_t size)
	{
		session.assembler.append(session.buffer.data(), size);
		uint8_t type = 0;
		while (session.open && session.assembler.next(type, session.payload))
			onRtdePackage(session, type, session.payload);
	}

	void onRtdePackage(Session& session, uint8_t type, const std::vector<uint8_t>& payload)
	{
		ByteReader reader(payload.data(), payload.size());
		std::vector<uint8_t> reply;
		ByteWriter writer(reply);
		switch (static_cast<PackageType>(type))
		{
			case PackageType::RequestProtocolVersion:
			{
				const uint16_t version = reader.getUInt16();
				const bool accepted = version == 1 || version == 2;
				if (accepted)
					session.protocol = version;
				writer.putUInt8(accepted ? 1 : 0);
				sendPackage(session, PackageType::RequestProtocolVersion, reply);
				return;
			}
			case PackageType::GetUrControlVersion:
				writer.putUInt32(options.version.major);
				writer.putUInt32(options.version.minor);
				writer.putUInt32(options.version.bugfix);
				writer.putUInt32(options.version.build);
				sendPackage(session, PackageType::GetUrControlVersion, reply);
				return;
			case PackageType::ControlPackageSetupOutputs:
			{
				double frequency = options.version.major >= 5 ? 500.0 : 125.0;
				if (session.protocol == 2)
					frequency = reader.getDouble();
				const double maximum = options.version.major >= 5 ? 500.0 : 125.0;
				frequency = std::clamp(frequency, 1.0, maximum);
				session.decimation = std::max(1, static_cast<int>(500.0 / frequency + 0.5));
				session.outputNames = splitVariableList(reader.getRemainingText());
				session.outputTypes.clear();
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
				if (session.protocol == 2)
					writer.putUInt8(1);
				writer.putText(joinVariableList(typeNames));
				sendPackage(session, PackageType::ControlPackageSetupOutputs, reply);
				return;
			}
			case PackageType::ControlPackageSetupInputs:
			{
				const std::vector<std::string> names = splitVariableList(reader.getRemainingText());
				std::vector<std::string> typeNames;
				std::vector<std::pair<std::string, DataType>> recipe;
				bool valid = !names.empty();
				std::lock_guard<std::mutex> lock(mutex);
				for (const std::string& name : names)
				{
					const auto found = inputType(name);
					const auto owner = inputOwners.find(name);
					const auto ownerSession = owner != inputOwners.end() ? owner->second.lock() : nullptr;
					if (!found)
					{
						typeNames.push_back("NOT_FOUND");
						valid = false;
					}
					else if (ownerSession && ownerSession.get() != &session && ownerSession->open)
					{
						typeNames.push_back("IN_USE");
						valid = false;
					}
					else
					{
						typeNames.push_back(dataTypeName(*found));
						recipe.emplace_back(name, *found);
					}
				}
				uint8_t id = 0;
				if (valid)
				{
					id = static_cast<uint8_t>(2 + session.inputRecipes.size());
					session.inputRecipes[id] = recipe;
					for (const auto& entry : recipe)
						inputOwners[entry.first] = session.shared_from_this();
				}
				writer.putUInt8(id);
				writer.putText(joinVariableList(typeNames));
				sendPackage(session, PackageType::ControlPackageSetupInputs, reply);
				return;
			}
			case PackageType::ControlPackageStart:
				session.started = session.outputValid;
				writer.putUInt8(session.started ? 1 : 0);
				sendPackage(session, PackageType::ControlPackageStart, reply);
				return;
			case PackageType::ControlPackagePause:
				session.started = false;
				writer.putUInt8(1);
				sendPackage(session, PackageType::ControlPackagePause, reply);
				return;
			case PackageType::DataPackage: onInputData(session, payload); return;
			case PackageType::TextMessage: return;
		}
		sendTextMessage(session, "unknown package type " + std::to_string(type), static_cast<uint8_t>(MessageLevel::Error));
	}

	void onInputData(Session& session, const std::vector<uint8_t>& payload)
	{
		const uint8_t id = payload.empty() ? 0 : payload[0];
		const auto recipe = session.inputRecipes.find(id);
		if (recipe == session.inputRecipes.end())
		{
			sendTextMessage(session, "data package for unknown input recipe " + std::to_string(id),
				static_cast<uint8_t>(MessageLevel::Error));
			return;
		}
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
		std::lock_guard<std::mutex> lock(mutex);
		for (const auto& [name, type] : recipe->second)
		{
			if (const auto index = registerIndex(name, "input_int_register_"))
				inInt[static_cast<size_t>(*index)] = reader.getInt32();
			else if (const auto index = registerIndex(name, "input_double_register_"))
				inDouble[static_cast<size_t>(*index)] = reader.getDouble();
			else
				reader.skip(dataTypeSize(type));
		}
	}

	/// Encodes one output variable from the current state (mutex held).
	void encodeOutput(const std::string& name, DataType type, ByteWriter& writer) const
	{
		const Eigen::Isometry3d tcp = arm.tcp();
		const auto pose = transformToPose(tcp);
		const uint32_t runtime = runtimeOverride ? *runtimeOverride : (program ? 2u : 1u);
		if (name == "timestamp")
			writer.putDouble(timestamp);
		else if (name == "target_q" || name == "actual_q")
			writer.putDoubles(toArray(arm.q()));
		else if (name == "target_qd" || name == "actual_qd")
			writer.putDoubles(toArray(arm.qd()));
		else if (name == "actual_TCP_pose" || name == "target_TCP_pose")
			writer.putDoubles(pose);
		else if (name == "actual_TCP_speed" || name == "target_TCP_speed")
			writer.putDoubles(arm.tcpSpeed());
		else if (name == "actual_TCP_force")
			writer.putDoubles(std::array<double, 6>{});
		else if (name == "robot_mode")
			writer.putInt32(robotMode);
		else if (name == "joint_mode")
			for (int i = 0; i < 6; ++i)
				writer.putInt32(robotMode == 7 ? 253 : robotMode == 5 ? 255 : 239);
		else if (name == "safety_mode" || name == "safety_status")
			writer.putInt32(safetyMode);
		else if (name == "safety_status_bits")
			writer.putUInt32(safetyStatusBits(safetyMode));
		else if (name == "runtime_state")
			writer.putUInt32(runtime);
		else if (name == "robot_status_bits")
			writer.putUInt32((robotMode >= 4 ? 1u : 0u) | (program ? 2u : 0u) | (program && program->teach ? 4u : 0u));
		else if (name == "speed_scaling" || name == "target_speed_fraction")
			writer.putDouble(1.0);
		else if (name == "tool_analog_input_types")
			writer.putUInt32(toolAnalogTypes);
		else if (name == "tool_analog_input0")
			writer.putDouble(toolAnalog0);
		else if (name == "tool_analog_input1")
			writer.putDouble(toolAnalog1);
		else if (const auto index = registerIndex(name, "output_int_register_"))
			writer.putInt32(outInt[static_cast<size_t>(*index)]);
		else if (const auto index = registerIndex(name, "output_double_register_"))
			writer.putDouble(outDouble[static_cast<size_t>(*index)]);
		else if (const auto index = registerIndex(name, "input_int_register_"))
			writer.putInt32(inInt[static_cast<size_t>(*index)]);
		else if (const auto index = registerIndex(name, "input_double_register_"))
			writer.putDouble(inDouble[static_cast<size_t>(*index)]);
		else
			for (size_t i = 0; i < dataTypeSize(type); ++i)
				writer.putUInt8(0);
	}

	// ---- script port and dashboard ----

	void onTextBytes(Session& session, size_t size)
	{
		session.text.append(reinterpret_cast<const char*>(session.buffer.data()), size);
		if (session.text.size() > (1 << 20))
			throw std::runtime_error("line too long");
		size_t end = 0;
		while ((end = session.text.find('\n')) != std::string::npos)
		{
			std::string line = session.text.substr(0, end);
			session.text.erase(0, end + 1);
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			if (session.kind == Session::Kind::Script)
				onScriptLine(session, line);
			else
				onDashboardLine(session, line);
			if (!session.open)
				return;
		}
	}

	void onScriptLine(Session& session, const std::string& line)
	{
		if (!session.inProgram)
		{
			if (line.rfind("def ", 0) == 0 || line.rfind("sec ", 0) == 0)
			{
				session.inProgram = true;
				session.program = line + "\n";
			}
			else if (!line.empty())
			{
				std::lock_guard<std::mutex> lock(mutex);
				addLog("runtime error: statement not supported by the simulator: " + line);
			}
			return;
		}
		session.program += line + "\n";
		if (line == "end")
		{
			session.inProgram = false;
			onProgram(session.program);
			session.program.clear();
		}
	}

	void onProgram(const std::string& text)
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (!remoteControl)
		{
			addLog("C210: program ignored, the robot is in Local control");
			return;
		}
		if (robotMode != 7 || isStopMode(safetyMode))
		{
			addLog(
				"program not started: robot mode " + std::to_string(robotMode) + ", safety mode " + std::to_string(safetyMode));
			return;
		}
		const auto identity = identifyControlProgram(text);
		if (!identity)
		{
			addLog("runtime error: program not supported by the simulator");
			return;
		}
		// A new program replaces the running one: the arm is brought to rest first.
		endProgram();
		if (arm.isMoving())
		{
			arm.stop(4.0);
			pendingProgram = identity;
		}
		else
			startProgram(*identity);
	}

	void startProgram(const ControlProgramIdentity& identity)
	{
		ResidentProgram started;
		started.base = identity.registerBase;
		started.token = identity.sessionToken;
		program = started;
		outInt[static_cast<size_t>(started.base + P::outToken)] = started.token;
		outInt[static_cast<size_t>(started.base + P::outAcknowledged)] = -1;
	}

	/// The running program stops; force and teach mode end with it (mutex held).
	void endProgram()
	{
		if (!program)
			return;
		outInt[static_cast<size_t>(program->base + P::outStatus)] = 0;
		program.reset();
	}

	void onDashboardLine(Session& session, const std::string& line)
	{
		std::string reply;
		bool quit = false;
		{
			std::lock_guard<std::mutex> lock(mutex);
			const std::string refusal = "Command is not allowed due to safety reasons, please switch robot to Remote Control "
										"mode and reconnect to port 29999";
			const bool action =
				line == "power on" || line == "power off" || line == "brake release" || line == "unlock protective stop";
			if (action && !remoteControl)
				reply = refusal;
			else if (line == "power on")
			{
				robotMode = 5;
				reply = "Powering on";
			}
			else if (line == "power off")
			{
				robotMode = 3;
				endProgram();
				arm.halt();
				reply = "Powering off";
			}
			else if (line == "brake release")
			{
				robotMode = 7;
				reply = "Brake releasing";
			}
			else if (line == "unlock protective stop")
			{
				if (safetyMode == 3)
					safetyMode = 1;
				reply = "Protective stop releasing";
			}
			else if (line == "close safety popup")
				reply = "closing safety popup";
			else if (line == "robotmode")
			{
				static const std::map<int32_t, std::string> names = {{-1, "NO_CONTROLLER"}, {0, "DISCONNECTED"},
					{1, "CONFIRM_SAFETY"}, {2, "BOOTING"}, {3, "POWER_OFF"}, {4, "POWER_ON"}, {5, "IDLE"}, {6, "BACKDRIVE"},
					{7, "RUNNING"}};
				const auto found = names.find(robotMode);
				reply = "Robotmode: " + (found != names.end() ? found->second : std::to_string(robotMode));
			}
			else if (line == "safetymode" || line == "safetystatus")
			{
				static const std::map<int32_t, std::string> names = {{1, "NORMAL"}, {2, "REDUCED"}, {3, "PROTECTIVE_STOP"},
					{4, "RECOVERY"}, {5, "SAFEGUARD_STOP"}, {6, "SYSTEM_EMERGENCY_STOP"}, {7, "ROBOT_EMERGENCY_STOP"},
					{8, "VIOLATION"}, {9, "FAULT"}, {10, "VALIDATE_JOINT_ID"}, {11, "UNDEFINED_SAFETY_MODE"},
					{12, "AUTOMATIC_MODE_SAFEGUARD_STOP"}, {13, "SYSTEM_THREE_POSITION_ENABLING_STOP"}};
				const auto found = names.find(safetyMode);
				reply = std::string(line == "safetymode" ? "Safetymode: " : "Safetystatus: ") +
					(found != names.end() ? found->second : std::to_string(safetyMode));
			}
			else if (line == "running")
				reply = std::string("Program running: ") + (program ? "true" : "false");
			else if (line == "programState")
				reply = program ? "PLAYING <socket program>" : "STOPPED <none>";
			else if (line == "is in remote control")
				reply = remoteControl ? "true" : "false";
			else if (line == "quit")
			{
				reply = "Disconnected";
				quit = true;
			}
			else
				reply = "could not understand: '" + line + "'";
		}
		sendText(session, reply + "\n");
		if (quit)
			closeSession(session);
	}

	// ---- the tick (simulator thread) ----

	void scheduleTick()
	{
		nextTick += tickPeriod;
		const auto now = std::chrono::steady_clock::now();
		if (nextTick + std::chrono::milliseconds(50) < now)
			nextTick = now;  // fell far behind (a debugger, a loaded machine): do not race to catch up
		tickTimer.expires_at(nextTick);
		tickTimer.async_wait([this](const error_code& error) {
			if (error)
				return;
			tick();
			scheduleTick();
		});
	}

	void tick()
	{
		++tickCount;
		std::lock_guard<std::mutex> lock(mutex);
		timestamp += tickSeconds;
		if (arm.tick(tickSeconds) == SimulatedArm::TickOutcome::Unreachable)
		{
			addLog("protective stop: linear move left the reachable space");
			protectiveStop();
		}
		if (pendingProgram && !arm.isMoving())
		{
			startProgram(*pendingProgram);
			pendingProgram.reset();
		}
		if (program)
			runProgramCycle();
		streamData();
	}

	void protectiveStop()
	{
		safetyMode = 3;
		arm.halt();
		endProgram();
		pendingProgram.reset();
	}

	std::array<double, 18> arguments(int base) const
	{
		std::array<double, 18> values{};
		for (size_t i = 0; i < values.size(); ++i)
			values[i] = inDouble[static_cast<size_t>(base) + i];
		return values;
	}

	void acknowledge(int32_t sequence, int32_t result)
	{
		program->doneSequence = sequence;
		outInt[static_cast<size_t>(program->base + P::outResult)] = result;
		outInt[static_cast<size_t>(program->base + P::outAcknowledged)] = sequence;
	}

	void startMove(int32_t command, const std::array<double, 18>& values)
	{
		if (command == P::MoveJ)
		{
			JointVector target;
			for (int i = 0; i < 6; ++i)
				target[i] = values[static_cast<size_t>(i)];
			arm.startJointMove(target, values[P::argSpeed], values[P::argAcceleration]);
		}
		else
		{
			std::array<double, 6> pose{};
			std::copy(values.begin(), values.begin() + 6, pose.begin());
			arm.startLinearMove(poseToTransform(pose), values[P::argSpeed], values[P::argAcceleration]);
		}
	}

	void runProgramCycle()
	{
		ResidentProgram& running = *program;
		const auto reg = [&](int offset) { return static_cast<size_t>(running.base + offset); };
		if (running.pendingAck)
		{
			if (!arm.isMoving())
			{
				if (running.pendingMove)
					startMove(running.pendingMove->first, running.pendingMove->second);
				running.pendingMove.reset();
				acknowledge(running.pendingAck->first, running.pendingAck->second);
				running.pendingAck.reset();
			}
		}
		else if (inInt[reg(P::inToken)] == running.token && inInt[reg(P::inSequence)] != running.doneSequence)
		{
			const int32_t sequence = inInt[reg(P::inSequence)];
			const int32_t command = inInt[reg(P::inCommand)];
			const auto values = arguments(running.base);
			executed.push_back({command, values, inInt[reg(P::inSelection)], inInt[reg(P::inForceType)]});
			switch (command)
			{
				case P::Noop: acknowledge(sequence, P::Ok); break;
				case P::MoveJ:
				case P::MoveL:
					if (running.teach)
						acknowledge(sequence, P::Refused);
					else if (arm.isMoving())
					{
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
					return;
				default: acknowledge(sequence, P::Invalid); break;
			}
		}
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
		outInt[reg(P::outStatus)] = status;
	}

	void streamData()
	{
		if (std::chrono::steady_clock::now() < stallUntil)
			return;
		const auto current = sessions;  // a full backlog closes a session, which edits the list
		for (const auto& session : current)
		{
			if (session->kind != Session::Kind::Rtde || !session->started ||
				tickCount % static_cast<uint64_t>(session->decimation) != 0)
				continue;
			std::vector<uint8_t> payload;
			payload.reserve(512);
			ByteWriter writer(payload);
			if (session->protocol == 2)
				writer.putUInt8(1);
			for (size_t i = 0; i < session->outputNames.size(); ++i)
				encodeOutput(session->outputNames[i], session->outputTypes[i], writer);
			sendPackage(*session, PackageType::DataPackage, payload);
			++packagesSent;
		}
	}

	void drainScriptClients()
	{
		// A small primary-interface package (length, type 16 "robot state", no
		// sub-packages) every 100 ms, as the controller streams to script clients.
		const auto current = sessions;
		for (const auto& session : current)
			if (session->kind == Session::Kind::Script)
				send(*session, {0, 0, 0, 5, 16});
	}
};

ControllerSimulator::ControllerSimulator(Options options)
	: m_impl(std::make_unique<Impl>(std::move(options)))
{
	Impl& impl = *m_impl;
	impl.listen(impl.rtdeAcceptor, impl.options.ports.rtde);
	impl.listen(impl.scriptAcceptor, impl.options.ports.script);
	impl.listen(impl.dashboardAcceptor, impl.options.ports.dashboard);
	// Read once here: the acceptors belong to the simulator's thread from now on.
	impl.boundPorts.rtde = impl.rtdeAcceptor.local_endpoint().port();
	impl.boundPorts.script = impl.scriptAcceptor.local_endpoint().port();
	impl.boundPorts.dashboard = impl.dashboardAcceptor.local_endpoint().port();
	impl.accept(impl.rtdeAcceptor, Impl::Session::Kind::Rtde);
	impl.accept(impl.scriptAcceptor, Impl::Session::Kind::Script);
	impl.accept(impl.dashboardAcceptor, Impl::Session::Kind::Dashboard);
	impl.nextTick = std::chrono::steady_clock::now();
	impl.scheduleTick();
	auto drainTimer = std::make_shared<asio::steady_timer>(impl.io);
	auto drain = std::make_shared<std::function<void()>>();
	*drain = [&impl, drainTimer, weakDrain = std::weak_ptr<std::function<void()>>(drain)] {
		drainTimer->expires_after(std::chrono::milliseconds(100));
		drainTimer->async_wait([&impl, weakDrain](const error_code& error) {
			if (error)
				return;
			impl.drainScriptClients();
			if (auto next = weakDrain.lock())
				(*next)();
		});
	};
	(*drain)();
	impl.thread = std::thread([&impl, drain] { impl.io.run(); });
}

ControllerSimulator::~ControllerSimulator()
{
	Impl& impl = *m_impl;
	impl.io.stop();
	if (impl.thread.joinable())
		impl.thread.join();
	for (const auto& session : impl.sessions)
	{
		error_code ignored;
		session->socket.close(ignored);
	}
	impl.sessions.clear();
}

ControllerPorts ControllerSimulator::ports() const
{
	return m_impl->boundPorts;
}

void ControllerSimulator::setSafetyMode(int32_t mode)
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	m_impl->safetyMode = mode;
}

void ControllerSimulator::setRobotMode(int32_t mode)
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	m_impl->robotMode = mode;
}

void ControllerSimulator::setRuntimeStateOverride(std::optional<uint32_t> state)
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	m_impl->runtimeOverride = state;
}

void ControllerSimulator::setToolAnalogInputs(uint32_t types, double input0, double input1)
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	m_impl->toolAnalogTypes = types;
	m_impl->toolAnalog0 = input0;
	m_impl->toolAnalog1 = input1;
}

void ControllerSimulator::setJointPositions(const JointVector& q)
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	m_impl->arm.setJoints(q);
}

void ControllerSimulator::setRemoteControl(bool remote)
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	m_impl->remoteControl = remote;
}

void ControllerSimulator::triggerProtectiveStop()
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	m_impl->protectiveStop();
}

void ControllerSimulator::dropConnections()
{
	Impl& impl = *m_impl;
	std::promise<void> done;
	asio::post(impl.io, [&impl, &done] {
		const auto sessions = impl.sessions;
		for (const auto& session : sessions)
			impl.closeSession(*session);
		done.set_value();
	});
	done.get_future().wait();
}

void ControllerSimulator::stallStream(std::chrono::milliseconds duration)
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	m_impl->stallUntil = std::chrono::steady_clock::now() + duration;
}

void ControllerSimulator::injectRtdeBytes(const std::vector<uint8_t>& bytes)
{
	Impl& impl = *m_impl;
	asio::post(impl.io, [&impl, bytes] {
		const auto sessions = impl.sessions;
		for (const auto& session : sessions)
			if (session->kind == Impl::Session::Kind::Rtde && session->started)
				impl.send(*session, bytes);
	});
}

void ControllerSimulator::sendRtdeTextMessage(const std::string& text, uint8_t level)
{
	Impl& impl = *m_impl;
	asio::post(impl.io, [&impl, text, level] {
		const auto sessions = impl.sessions;
		for (const auto& session : sessions)
			if (session->kind == Impl::Session::Kind::Rtde)
				impl.sendTextMessage(*session, text, level);
	});
}

std::vector<ControllerSimulator::ExecutedCommand> ControllerSimulator::executedCommands() const
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	return m_impl->executed;
}

bool ControllerSimulator::programRunning() const
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	return m_impl->program.has_value();
}

bool ControllerSimulator::forceModeActive() const
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	return m_impl->program && m_impl->program->force;
}

bool ControllerSimulator::teachModeActive() const
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	return m_impl->program && m_impl->program->teach;
}

JointVector ControllerSimulator::jointPositions() const
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	return m_impl->arm.q();
}

std::array<double, 6> ControllerSimulator::tcpPose() const
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	return transformToPose(m_impl->arm.tcp());
}

uint64_t ControllerSimulator::packagesSent() const
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	return m_impl->packagesSent;
}

std::vector<std::string> ControllerSimulator::controllerLog() const
{
	std::lock_guard<std::mutex> lock(m_impl->mutex);
	return m_impl->log;
}

int ControllerSimulator::rtdeClients() const
{
	Impl& impl = *m_impl;
	std::promise<int> count;
	asio::post(impl.io, [&impl, &count] {
		int open = 0;
		for (const auto& session : impl.sessions)
			open += session->kind == Impl::Session::Kind::Rtde ? 1 : 0;
		count.set_value(open);
	});
	return count.get_future().get();
}

}  // namespace simulation
}  // namespace ur_rtde
