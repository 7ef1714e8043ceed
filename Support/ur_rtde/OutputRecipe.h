#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Support/ur_rtde/RobotState.h"
#include "Support/ur_rtde/RtdeTypes.h"

namespace ur_rtde {

/// The layout of the data packages the controller sends on one connection: the
/// variables asked for, in order, with the types the controller answered. It
/// decodes each package into RobotState values. Variables this layer does not
/// keep are skipped by their size, so any valid recipe can be decoded.
///
/// Immutable after construction; decode may run on any thread.
class OutputRecipe
{
public:
	OutputRecipe() = default;
	/// Checks the controller's answer against the request. Throws ProtocolError
	/// when the counts differ, when a variable came back "NOT_FOUND" (naming every
	/// such variable), when a type is unknown, or when a variable this layer keeps
	/// has another type than it expects.
	OutputRecipe(uint8_t id, const std::vector<std::string>& names, const std::vector<std::string>& types);

	uint8_t id() const { return m_id; }
	const std::vector<std::string>& names() const { return m_names; }
	/// Bytes of a data package's payload: the recipe id and every value.
	size_t payloadSize() const { return m_payloadSize; }

	/// Decodes a data package payload into values (only the recipe's variables
	/// change, and their presence bits are set). Throws ProtocolError for a
	/// payload of another size or another recipe id; values are untouched then.
	void decode(const uint8_t* payload, size_t size, RobotState::Values& values) const;
	/// The first variable of the recipe whose value in values is not a finite
	/// number (NaN or infinite); null when every one is finite. Only the variables
	/// this layer keeps are looked at: the others are never decoded.
	const std::string* firstNonFinite(const RobotState::Values& values) const;

private:
	enum class Slot : uint8_t
	{
		Skip,
		Field,
		IntRegister,
		DoubleRegister
	};
	struct Entry
	{
		Slot slot = Slot::Skip;
		RobotState::Field field = RobotState::Field::Count;
		int index = 0;
		DataType type = DataType::Double;
	};

	uint8_t m_id = 0;
	std::vector<std::string> m_names;
	std::vector<Entry> m_entries;
	size_t m_payloadSize = 1;
};

/// The variables a receive interface asks for when given none: positions,
/// speeds, poses, force, modes, status bits, speed scaling and the tool analog
/// inputs. All exist on controller software 5.3 and later.
const std::vector<std::string>& defaultOutputVariables();

/// The type this layer expects for a variable it keeps; empty for other names.
std::optional<DataType> expectedOutputType(const std::string& name);

}  // namespace ur_rtde
