/*
 * Turns the controller's answer to an output setup into a decoding plan and applies it to data
 * packages. A fixed table maps the variables this layer keeps to RobotState fields and the one
 * type accepted for each, and register names are parsed by prefix. The constructor checks the
 * answer against both, stores one Entry per variable (field, register slot or skip) and sums the
 * payload size. decode walks those entries in order over a ByteReader, and firstNonFinite walks
 * them again to test the stored floating-point values.
 */
#include "Support/ur_rtde/OutputRecipe.h"

#include <cmath>
#include <optional>
#include <utility>

#include "Support/ur_rtde/ByteReader.h"
#include "Support/ur_rtde/ProtocolError.h"

namespace ur_rtde {

namespace {

using Field = RobotState::Field;

// One row of the table: the RTDE name, the RobotState field it fills and the only type accepted
// for it.
struct KnownVariable
{
	const char* name;
	Field field;
	DataType type;
};

// Names are matched exactly, case included; a name that is neither here nor a register is still
// accepted by the constructor, but its bytes are skipped when decoding.
const KnownVariable knownVariables[] = {
	{"timestamp", Field::Timestamp, DataType::Double},
	{"target_q", Field::TargetQ, DataType::Vector6d},
	{"target_qd", Field::TargetQd, DataType::Vector6d},
	{"actual_q", Field::ActualQ, DataType::Vector6d},
	{"actual_qd", Field::ActualQd, DataType::Vector6d},
	{"actual_TCP_pose", Field::ActualTcpPose, DataType::Vector6d},
	{"actual_TCP_speed", Field::ActualTcpSpeed, DataType::Vector6d},
	{"actual_TCP_force", Field::ActualTcpForce, DataType::Vector6d},
	{"target_TCP_pose", Field::TargetTcpPose, DataType::Vector6d},
	{"target_TCP_speed", Field::TargetTcpSpeed, DataType::Vector6d},
	{"robot_mode", Field::RobotMode, DataType::Int32},
	{"safety_mode", Field::SafetyMode, DataType::Int32},
	{"safety_status", Field::SafetyStatus, DataType::Int32},
	{"safety_status_bits", Field::SafetyStatusBits, DataType::UInt32},
	{"runtime_state", Field::RuntimeState, DataType::UInt32},
	{"robot_status_bits", Field::RobotStatusBits, DataType::UInt32},
	{"speed_scaling", Field::SpeedScaling, DataType::Double},
	{"tool_analog_input_types", Field::ToolAnalogInputTypes, DataType::UInt32},
	{"tool_analog_input0", Field::ToolAnalogInput0, DataType::Double},
	{"tool_analog_input1", Field::ToolAnalogInput1, DataType::Double},
};

// Register names are one of these prefixes followed by a decimal index, which registerIndex
// parses.
const std::string intRegisterPrefix = "output_int_register_";
const std::string doubleRegisterPrefix = "output_double_register_";

/// n for "<prefix>n" with n in 0 … 47.
std::optional<int> registerIndex(const std::string& name, const std::string& prefix)
{
	// The name must be strictly longer than the prefix, so the bare prefix yields no index.
	if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
		return std::nullopt;
	const std::string digits = name.substr(prefix.size());
	// At most two characters, all digits, so stoi can neither throw nor overflow; leading zeros
	// pass, so "output_int_register_07" gives 7.
	if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
		return std::nullopt;
	const int index = std::stoi(digits);
	// An index at or above RobotState::registerCount is refused, so such a name counts as unknown:
	// expectedOutputType returns empty for it and the constructor skips it.
	if (index >= RobotState::registerCount)
		return std::nullopt;
	return index;
}

// One NaN or infinity anywhere makes the whole vector fail.
bool finite(const RobotState::Vector6d& values)
{
	for (double value : values)
		if (!std::isfinite(value))
			return false;
	return true;
}

// Only floating-point fields are tested; integer fields fall to default and count as finite.
bool finiteField(Field field, const RobotState::Values& values)
{
	switch (field)
	{
		case Field::Timestamp: return std::isfinite(values.timestamp);
		case Field::TargetQ: return finite(values.targetQ);
		case Field::TargetQd: return finite(values.targetQd);
		case Field::ActualQ: return finite(values.actualQ);
		case Field::ActualQd: return finite(values.actualQd);
		case Field::ActualTcpPose: return finite(values.actualTcpPose);
		case Field::ActualTcpSpeed: return finite(values.actualTcpSpeed);
		case Field::ActualTcpForce: return finite(values.actualTcpForce);
		case Field::TargetTcpPose: return finite(values.targetTcpPose);
		case Field::TargetTcpSpeed: return finite(values.targetTcpSpeed);
		case Field::SpeedScaling: return std::isfinite(values.speedScaling);
		case Field::ToolAnalogInput0: return std::isfinite(values.toolAnalogInput0);
		case Field::ToolAnalogInput1: return std::isfinite(values.toolAnalogInput1);
		default: return true;
	}
}

template <size_t N>
void readInts(ByteReader& reader, std::array<int32_t, N>& values)
{
	for (auto& value : values)
		value = reader.getInt32();
}

}  // namespace

// Built once on first use and returned by reference; every name in it is in knownVariables, so the
// constructor gives each one a field slot.
const std::vector<std::string>& defaultOutputVariables()
{
	static const std::vector<std::string> variables = {"timestamp", "actual_q", "actual_qd", "target_q", "target_qd",
		"actual_TCP_pose", "target_TCP_pose", "actual_TCP_force", "robot_mode", "safety_mode", "safety_status_bits",
		"runtime_state", "robot_status_bits", "speed_scaling", "tool_analog_input_types", "tool_analog_input0",
		"tool_analog_input1"};
	return variables;
}

// The table is tried first, then the two register prefixes; "output_double_register_5" yields
// Double, while "input_int_register_5" yields empty.
std::optional<DataType> expectedOutputType(const std::string& name)
{
	for (const KnownVariable& variable : knownVariables)
		if (name == variable.name)
			return variable.type;
	if (registerIndex(name, intRegisterPrefix))
		return DataType::Int32;
	if (registerIndex(name, doubleRegisterPrefix))
		return DataType::Double;
	return std::nullopt;
}

OutputRecipe::OutputRecipe(uint8_t id, const std::vector<std::string>& names, const std::vector<std::string>& types)
	: m_id(id)
	, m_names(names)
{
	// The counts must match before names[i] and types[i] are paired below.
	if (names.size() != types.size())
		throw ProtocolError("The controller answered " + std::to_string(types.size()) + " types for " +
			std::to_string(names.size()) + " requested RTDE output variables");
	// Every NOT_FOUND name is gathered before throwing, so one error lists them all, joined by ",
	// ".
	std::string notFound;
	for (size_t i = 0; i < names.size(); ++i)
		if (types[i] == "NOT_FOUND")
			notFound += (notFound.empty() ? "" : ", ") + names[i];
	if (!notFound.empty())
		throw ProtocolError("The controller does not know the RTDE output variables: " + notFound +
			"; ask only for variables its software version offers");
	for (size_t i = 0; i < names.size(); ++i)
	{
		// An unrecognised type text ends construction, because its size would be unknown and later
		// offsets would be wrong.
		const std::optional<DataType> type = dataTypeFromName(types[i]);
		if (!type)
			throw ProtocolError(
				"The controller answered the unknown type '" + types[i] + "' for the RTDE output variable " + names[i]);
		Entry entry;
		entry.type = *type;
		// Only names with an expected type are checked; unknown names accept whatever type the
		// controller answered.
		const std::optional<DataType> expected = expectedOutputType(names[i]);
		if (expected && *expected != *type)
			throw ProtocolError("The controller sends the RTDE output variable " + names[i] + " as " + types[i] + ", expected " +
				dataTypeName(*expected));
		// An entry matching neither the table nor a register prefix keeps Slot::Skip, so decode
		// steps over its bytes.
		for (const KnownVariable& variable : knownVariables)
			if (names[i] == variable.name)
			{
				entry.slot = Slot::Field;
				entry.field = variable.field;
			}
		// registerIndex keeps the index below registerCount, which bounds the array index and
		// shift used in decode.
		if (const auto index = registerIndex(names[i], intRegisterPrefix))
		{
			entry.slot = Slot::IntRegister;
			entry.index = *index;
		}
		else if (const auto index = registerIndex(names[i], doubleRegisterPrefix))
		{
			entry.slot = Slot::DoubleRegister;
			entry.index = *index;
		}
		// m_payloadSize starts at 1 for the recipe id byte and grows by each type's size; with 8
		// bytes per double, timestamp plus actual_q gives 1 + 8 + 48 = 57.
		m_payloadSize += dataTypeSize(*type);
		m_entries.push_back(entry);
	}
}

void OutputRecipe::decode(const uint8_t* payload, size_t size, RobotState::Values& values) const
{
	// The size is checked before anything is read, so a package of the wrong length never reaches
	// the readers.
	if (size != m_payloadSize)
		throw ProtocolError("RTDE data package of " + std::to_string(size) + " payload bytes, the output recipe needs " +
			std::to_string(m_payloadSize) + "; the package was dropped");
	// m_payloadSize is at least 1, so a size of 0 is already refused above; the test still guards
	// the payload[0] read.
	if (size == 0 || payload[0] != m_id)
		throw ProtocolError("RTDE data package for recipe " + std::to_string(size ? payload[0] : 0) + ", the output recipe is " +
			std::to_string(m_id) + "; the package was dropped");
	// The size check above makes every read below succeed: values change only
	// for a package that fits the recipe.
	RobotState::Values& decoded = values;
	// Reading starts after the id byte and follows recipe order, the order in which the values sit
	// in the package.
	ByteReader reader(payload + 1, size - 1);
	for (const Entry& entry : m_entries)
	{
		switch (entry.slot)
		{
			// Variables this layer does not keep are stepped over by their type's size, so later
			// reads stay aligned.
			case Slot::Skip: reader.skip(dataTypeSize(entry.type)); break;
			case Slot::IntRegister:
				decoded.outputIntRegisters[static_cast<size_t>(entry.index)] = reader.getInt32();
				// Presence bits are only ever set here, never cleared, so bits from earlier
				// packages stay in a reused Values.
				decoded.presentIntRegisters |= uint64_t{1} << entry.index;
				break;
			case Slot::DoubleRegister:
				decoded.outputDoubleRegisters[static_cast<size_t>(entry.index)] = reader.getDouble();
				decoded.presentDoubleRegisters |= uint64_t{1} << entry.index;
				break;
			case Slot::Field:
				// The bit is set before the read; both belong to the same package, because the
				// size check guarantees the read succeeds.
				decoded.presentFields |= fieldBit(entry.field);
				switch (entry.field)
				{
					case Field::Timestamp: decoded.timestamp = reader.getDouble(); break;
					case Field::TargetQ: decoded.targetQ = reader.getDoubles<6>(); break;
					case Field::TargetQd: decoded.targetQd = reader.getDoubles<6>(); break;
					case Field::ActualQ: decoded.actualQ = reader.getDoubles<6>(); break;
					case Field::ActualQd: decoded.actualQd = reader.getDoubles<6>(); break;
					case Field::ActualTcpPose: decoded.actualTcpPose = reader.getDoubles<6>(); break;
					case Field::ActualTcpSpeed: decoded.actualTcpSpeed = reader.getDoubles<6>(); break;
					case Field::ActualTcpForce: decoded.actualTcpForce = reader.getDoubles<6>(); break;
					case Field::TargetTcpPose: decoded.targetTcpPose = reader.getDoubles<6>(); break;
					case Field::TargetTcpSpeed: decoded.targetTcpSpeed = reader.getDoubles<6>(); break;
					case Field::RobotMode: decoded.robotMode = reader.getInt32(); break;
					case Field::SafetyMode: decoded.safetyMode = reader.getInt32(); break;
					case Field::SafetyStatus: decoded.safetyStatus = reader.getInt32(); break;
					case Field::SafetyStatusBits: decoded.safetyStatusBits = reader.getUInt32(); break;
					case Field::RuntimeState: decoded.runtimeState = reader.getUInt32(); break;
					case Field::RobotStatusBits: decoded.robotStatusBits = reader.getUInt32(); break;
					case Field::SpeedScaling: decoded.speedScaling = reader.getDouble(); break;
					case Field::ToolAnalogInputTypes: decoded.toolAnalogInputTypes = reader.getUInt32(); break;
					case Field::ToolAnalogInput0: decoded.toolAnalogInput0 = reader.getDouble(); break;
					case Field::ToolAnalogInput1: decoded.toolAnalogInput1 = reader.getDouble(); break;
					// The table holds no Count entry, so a Field slot never carries it and nothing
					// is read.
					case Field::Count: break;
				}
				break;
		}
	}
}

// The returned pointer points into m_names and stays valid as long as this recipe lives.
const std::string* OutputRecipe::firstNonFinite(const RobotState::Values& values) const
{
	for (size_t i = 0; i < m_entries.size(); ++i)
	{
		const Entry& entry = m_entries[i];
		// Integer registers and skipped variables count as finite; only Field entries and double
		// registers are tested.
		const bool ok = entry.slot == Slot::Field ? finiteField(entry.field, values)
			: entry.slot == Slot::DoubleRegister  ? std::isfinite(values.outputDoubleRegisters[static_cast<size_t>(entry.index)])
												  : true;
		if (!ok)
			return &m_names[i];
	}
	return nullptr;
}

}  // namespace ur_rtde
