#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ur_rtde {

/// An RTDE text message (protocol version 2, either direction): a message, its
/// source and a level (MessageLevel). The controller sends them at any time,
/// mostly about protocol failures.
struct TextMessage
{
	std::string message;
	std::string source;
	uint8_t level = 0;

	/// Decodes a package payload. Throws ProtocolError when the lengths it
	/// announces do not fit the payload.
	static TextMessage decode(const std::vector<uint8_t>& payload);
	/// The payload; message and source are cut to the 255 bytes their length
	/// byte can announce.
	std::vector<uint8_t> encode() const;
};

}  // namespace ur_rtde
