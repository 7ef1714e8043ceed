// Feeds what a controller (or anything at its address) could send to the RTDE
// client's decoding: the package framing over any cutting of the byte stream,
// the handshake replies, text messages, and data packages decoded against an
// output recipe the input chooses, with every message through the log throttle.
// Refusals (ProtocolError) are fine. What is accepted must be sound: a data
// package taken for the state fits its recipe, holds only finite numbers and
// never goes back in time, and a refused one leaves the state as it was; a text
// message encodes back to itself; the log keeps to its budget.
//
// Input: byte 0 the number of recipe variables (1 to 16), then one byte per
// variable choosing its name; one byte choosing how the controller answers the
// types (0: as expected, else one byte per variable choosing a type name); the
// recipe id answered; the size of the pieces the stream is cut into (0: whole);
// the rest is the byte stream from the controller. The throttle's clock advances
// with each package by an amount its type byte chooses.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Support/ur_rtde/DataPackageReader.h"
#include "Support/ur_rtde/LogThrottle.h"
#include "Support/ur_rtde/Logging.h"
#include "Support/ur_rtde/PackageAssembler.h"
#include "Support/ur_rtde/ProtocolError.h"
#include "Support/ur_rtde/SetupReplies.h"
#include "Support/ur_rtde/TextMessage.h"

using namespace ur_rtde;

namespace {

const char* const variableNames[] = {"timestamp", "actual_q", "actual_qd", "target_q", "target_qd", "actual_TCP_pose",
	"actual_TCP_speed", "actual_TCP_force", "target_TCP_pose", "target_TCP_speed", "robot_mode", "safety_mode", "safety_status",
	"safety_status_bits", "runtime_state", "robot_status_bits", "speed_scaling", "tool_analog_input_types", "tool_analog_input0",
	"tool_analog_input1", "output_int_register_24", "output_int_register_47", "output_double_register_0",
	"output_double_register_30", "output_double_register_48", "joint_temperatures", "actual_digital_input_bits", "elbow_position",
	"no_such_variable"};

const char* const typeNames[] = {"BOOL", "UINT8", "UINT32", "UINT64", "INT32", "DOUBLE", "VECTOR3D", "VECTOR6D", "VECTOR6INT32",
	"VECTOR6UINT32", "NOT_FOUND", "IN_USE", "", "double"};

/// The type a controller would answer for a name (what this layer expects, or a
/// plausible one for names it does not keep).
std::string expectedTypeName(const std::string& name)
{
	if (const auto type = expectedOutputType(name))
		return dataTypeName(*type);
	if (name == "joint_temperatures")
		return "VECTOR6D";
	if (name == "actual_digital_input_bits")
		return "UINT64";
	if (name == "elbow_position")
		return "VECTOR3D";
	return "NOT_FOUND";
}

bool finite(const RobotState::Vector6d& values)
{
	for (double value : values)
		if (!std::isfinite(value))
			return false;
	return true;
}

/// Every double the recipe put into the values is a finite number.
bool presentValuesFinite(const RobotState::Values& values)
{
	using F = RobotState::Field;
	const auto present = [&](F field) { return (values.presentFields & fieldBit(field)) != 0; };
	const std::pair<F, const RobotState::Vector6d*> vectors[] = {{F::TargetQ, &values.targetQ}, {F::TargetQd, &values.targetQd},
		{F::ActualQ, &values.actualQ}, {F::ActualQd, &values.actualQd}, {F::ActualTcpPose, &values.actualTcpPose},
		{F::ActualTcpSpeed, &values.actualTcpSpeed}, {F::ActualTcpForce, &values.actualTcpForce},
		{F::TargetTcpPose, &values.targetTcpPose}, {F::TargetTcpSpeed, &values.targetTcpSpeed}};
	for (const auto& [field, vector] : vectors)
		if (present(field) && !finite(*vector))
			return false;
	const std::pair<F, double> scalars[] = {{F::Timestamp, values.timestamp}, {F::SpeedScaling, values.speedScaling},
		{F::ToolAnalogInput0, values.toolAnalogInput0}, {F::ToolAnalogInput1, values.toolAnalogInput1}};
	for (const auto& [field, value] : scalars)
		if (present(field) && !std::isfinite(value))
			return false;
	for (size_t i = 0; i < values.outputDoubleRegisters.size(); ++i)
		if ((values.presentDoubleRegisters >> i & 1u) && !std::isfinite(values.outputDoubleRegisters[i]))
			return false;
	return true;
}

template <typename T>
bool sameBits(const T& a, const T& b)
{
	return std::memcmp(&a, &b, sizeof(T)) == 0;
}

/// What a refused package must not have changed.
bool sameState(const RobotState::Values& a, const RobotState::Values& b)
{
	return sameBits(a.timestamp, b.timestamp) && a.presentFields == b.presentFields &&
		a.presentIntRegisters == b.presentIntRegisters && a.presentDoubleRegisters == b.presentDoubleRegisters &&
		sameBits(a.actualQ, b.actualQ) && sameBits(a.actualTcpPose, b.actualTcpPose) && a.robotMode == b.robotMode &&
		sameBits(a.outputIntRegisters, b.outputIntRegisters) && sameBits(a.outputDoubleRegisters, b.outputDoubleRegisters);
}

struct Input
{
	const uint8_t* data;
	size_t size;
	size_t position = 0;

	bool empty() const { return position >= size; }
	uint8_t next() { return position < size ? data[position++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static size_t linesLogged = 0;
	static const bool muted = [] {
		setLogHandler([](LogLevel, const std::string&) { ++linesLogged; });
		return true;
	}();
	(void)muted;

	Input input{data, size};
	const size_t variableCount = 1 + input.next() % 16;
	std::vector<std::string> names;
	for (size_t i = 0; i < variableCount; ++i)
		names.push_back(variableNames[input.next() % std::size(variableNames)]);
	const bool expectedTypes = input.next() == 0;
	std::vector<std::string> types;
	for (const std::string& name : names)
		types.push_back(expectedTypes ? expectedTypeName(name) : typeNames[input.next() % std::size(typeNames)]);
	const uint8_t recipeId = input.next();
	const size_t pieceSize = input.next();

	const std::string peer = "192.0.2.1:30004";
	std::vector<uint8_t> outputReply{recipeId};
	const std::string typeList = joinVariableList(types);
	outputReply.insert(outputReply.end(), typeList.begin(), typeList.end());
	DataPackageReader reader;
	bool haveRecipe = false;
	try
	{
		reader = DataPackageReader(decodeOutputSetup(names, outputReply, peer));
		haveRecipe = true;
	}
	catch (const ProtocolError&)
	{}
	const bool recipeHasTimestamp = haveRecipe && std::find(names.begin(), names.end(), "timestamp") != names.end();

	const std::vector<std::string> inputNames = {"input_int_register_24", "input_double_register_24", "speed_slider_mask"};
	const std::vector<DataType> inputTypes = {DataType::Int32, DataType::Double, DataType::UInt32};

	LogThrottle throttle;
	const LogThrottle::Clock::time_point start{};
	LogThrottle::Clock::time_point now = start;
	linesLogged = 0;

	PackageAssembler assembler;
	RobotState::Values values;
	bool acceptedAny = false;
	double newestTimestamp = 0.0;
	std::vector<uint8_t> payload;
	const uint8_t* stream = data + input.position;
	const size_t streamSize = input.empty() ? 0 : size - input.position;
	for (size_t offset = 0; offset < streamSize;)
	{
		const size_t piece = pieceSize == 0 ? streamSize - offset : std::min(pieceSize, streamSize - offset);
		assembler.append(stream + offset, piece);
		offset += piece;
		uint8_t type = 0;
		try
		{
			while (assembler.next(type, payload))
			{
				// Packages arrive from a millisecond to most of a second apart, so that
				// the throttle's summaries and budget windows come into play.
				now += std::chrono::milliseconds(1 + 150 * (type % 8));
				throttle.log(LogLevel::Warning,
					std::string(payload.begin(), payload.begin() + std::min<size_t>(payload.size(), 8)),
					"package of type " + std::to_string(type), now);
				try
				{
					switch (static_cast<PackageType>(type))
					{
						case PackageType::DataPackage:
						{
							if (!haveRecipe)
								break;
							const RobotState::Values before = values;
							const auto result = reader.read(payload.data(), payload.size(), values);
							if (result.verdict != DataPackageReader::Verdict::Accepted)
							{
								if (!sameState(before, values) || result.reason.empty())
									std::abort();
								break;
							}
							if (payload.size() != reader.recipe().payloadSize() || !presentValuesFinite(values))
								std::abort();
							if (recipeHasTimestamp && acceptedAny && values.timestamp < newestTimestamp)
								std::abort();
							newestTimestamp = values.timestamp;
							acceptedAny = true;
							break;
						}
						case PackageType::TextMessage:
						{
							const TextMessage message = TextMessage::decode(payload);
							const TextMessage again = TextMessage::decode(message.encode());
							if (again.message != message.message || again.source != message.source ||
								again.level != message.level)
								std::abort();
							break;
						}
						case PackageType::RequestProtocolVersion:
						case PackageType::ControlPackageStart:
						case PackageType::ControlPackagePause: decodeAcceptance(payload); break;
						case PackageType::GetUrControlVersion: decodeControllerVersion(payload); break;
						case PackageType::ControlPackageSetupOutputs: decodeOutputSetup(names, payload, peer); break;
						case PackageType::ControlPackageSetupInputs:
							decodeInputSetup(inputNames, inputTypes, payload, peer);
							break;
					}
				}
				catch (const ProtocolError&)
				{}
			}
		}
		catch (const ProtocolError&)
		{
			break;  // a header below its own size: the connection ends
		}
	}
	// Five lines a second at most, in every window of a second the packages spanned.
	const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
	if (linesLogged > 5 * static_cast<size_t>(seconds + 1))
		std::abort();
	return 0;
}
