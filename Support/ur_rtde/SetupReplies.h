#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Support/ur_rtde/OutputRecipe.h"
#include "Support/ur_rtde/RtdeTypes.h"

namespace ur_rtde {

/// The controller's replies to the handshake requests (protocol version 2),
/// decoded and checked. Each function throws ProtocolError for a reply that is
/// malformed or refuses the request; peer ("host:port") names the controller in
/// the messages.

/// The accepted byte of a protocol-version, start or pause reply.
bool decodeAcceptance(const std::vector<uint8_t>& payload);
ControllerVersion decodeControllerVersion(const std::vector<uint8_t>& payload);
/// The output recipe a setup-outputs reply gives for the names asked for.
/// Refuses recipe id 0, which marks no valid recipe, and what OutputRecipe
/// refuses (unknown variables, wrong types, a count that does not match).
OutputRecipe decodeOutputSetup(
	const std::vector<std::string>& names, const std::vector<uint8_t>& payload, const std::string& peer);
/// The recipe id a setup-inputs reply gives for the names asked for. Refuses
/// inputs another client or a fieldbus holds ("IN_USE"), unknown inputs,
/// unexpected types, a count that does not match and id 0.
uint8_t decodeInputSetup(const std::vector<std::string>& names, const std::vector<DataType>& expectedTypes,
	const std::vector<uint8_t>& payload, const std::string& peer);

}  // namespace ur_rtde
