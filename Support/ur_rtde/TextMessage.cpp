/*
 * Converts a text message to and from its payload: a length byte then the message bytes, a length
 * byte then the source bytes, and last the level byte, read and written in that order.
 */
#include "Support/ur_rtde/TextMessage.h"

#include "Support/ur_rtde/ByteReader.h"
#include "Support/ur_rtde/ByteWriter.h"

namespace ur_rtde {

namespace {

// The most that one length byte can announce, so encode cuts longer texts; for example, a 300-byte
// message sends only its first 255 bytes.
constexpr size_t longestText = 255;

}  // namespace

TextMessage TextMessage::decode(const std::vector<uint8_t>& payload)
{
	ByteReader reader(payload.data(), payload.size());
	TextMessage decoded;
	decoded.message = reader.getText(reader.getUInt8());
	decoded.source = reader.getText(reader.getUInt8());
	decoded.level = reader.getUInt8();
	return decoded;
}

std::vector<uint8_t> TextMessage::encode() const
{
	std::vector<uint8_t> payload;
	ByteWriter writer(payload);
	const std::string shortMessage = message.substr(0, longestText);
	const std::string shortSource = source.substr(0, longestText);
	writer.putUInt8(static_cast<uint8_t>(shortMessage.size()));
	writer.putText(shortMessage);
	writer.putUInt8(static_cast<uint8_t>(shortSource.size()));
	writer.putText(shortSource);
	writer.putUInt8(level);
	return payload;
}

}  // namespace ur_rtde
