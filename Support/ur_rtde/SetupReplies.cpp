/*
 * Decodes handshake reply payloads with a ByteReader: accept bytes, the four version numbers, and
 * setup replies that pair a recipe id with a comma-separated type list matched name by name
 * against the request. Input replies are refused with a message that lists every offending input
 * of the first failing kind.
 */
#include "Support/ur_rtde/SetupReplies.h"

#include "Support/ur_rtde/ByteReader.h"
#include "Support/ur_rtde/ProtocolError.h"

namespace ur_rtde {

namespace {

void appendName(std::string& list, const std::string& name)
{
	// Builds "a, b, c" lists for error messages.
	list += (list.empty() ? "" : ", ") + name;
}

}  // namespace

bool decodeAcceptance(const std::vector<uint8_t>& payload)
{
	// Any byte other than 1, including 0, counts as a refusal.
	return ByteReader(payload.data(), payload.size()).getUInt8() == 1;
}

ControllerVersion decodeControllerVersion(const std::vector<uint8_t>& payload)
{
	ByteReader reader(payload.data(), payload.size());
	ControllerVersion version;
	// Read in the order major, minor, bugfix, build, each as a 32-bit value.
	version.major = reader.getUInt32();
	version.minor = reader.getUInt32();
	version.bugfix = reader.getUInt32();
	version.build = reader.getUInt32();
	return version;
}

OutputRecipe decodeOutputSetup(
	const std::vector<std::string>& names, const std::vector<uint8_t>& payload, const std::string& peer)
{
	ByteReader reader(payload.data(), payload.size());
	const uint8_t id = reader.getUInt8();
	// The recipe is built before the id check, so OutputRecipe's own checks of names and types run
	// first.
	OutputRecipe recipe(id, names, splitVariableList(reader.getRemainingText()));
	if (id == 0)
		throw ProtocolError("The controller at " + peer +
			" answered the RTDE output recipe with id 0, which marks no valid "
			"recipe; it would stream nothing for it");
	return recipe;
}

uint8_t decodeInputSetup(const std::vector<std::string>& names, const std::vector<DataType>& expectedTypes,
	const std::vector<uint8_t>& payload, const std::string& peer)
{
	ByteReader reader(payload.data(), payload.size());
	const uint8_t id = reader.getUInt8();
	const std::vector<std::string> types = splitVariableList(reader.getRemainingText());
	// Type i belongs to name i, so a count mismatch is refused before any pairing.
	if (types.size() != names.size())
		throw ProtocolError("The controller at " + peer + " answered " + std::to_string(types.size()) + " types for " +
			std::to_string(names.size()) + " RTDE inputs");
	std::string inUse;
	std::string notFound;
	std::string wrongType;
	for (size_t i = 0; i < names.size(); ++i)
	{
		if (types[i] == "IN_USE")
			appendName(inUse, names[i]);
		else if (types[i] == "NOT_FOUND")
			appendName(notFound, names[i]);
		else if (i < expectedTypes.size() && dataTypeFromName(types[i]) != expectedTypes[i])
			appendName(wrongType, names[i] + " (" + types[i] + ")");
	}
	// Refusals follow a fixed order of in use, not found, then wrong type, so a reply containing
	// all three reports only the inputs in use.
	if (!inUse.empty())
		throw ProtocolError("Another RTDE client or a fieldbus adapter (EtherNet/IP, PROFINET, MODBUS) already controls "
							"the RTDE inputs " +
			inUse + " of the controller at " + peer + "; close the other connection or free those registers first");
	if (!notFound.empty())
		throw ProtocolError("The controller at " + peer + " does not know the RTDE inputs " + notFound);
	if (!wrongType.empty())
		throw ProtocolError("The controller at " + peer + " answered unexpected types for the RTDE inputs " + wrongType);
	// The id is checked last, so any specific cause above takes precedence over this general
	// refusal.
	if (id == 0)
		throw ProtocolError("The controller at " + peer + " refused the RTDE input recipe");
	return id;
}

}  // namespace ur_rtde
