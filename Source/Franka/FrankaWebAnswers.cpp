/*
 * Parses the robot web interface's answer bodies with nlohmann::json into typed values, turning
 * every parse or lookup exception into a problem text instead of letting it escape. readJson does
 * this for the simple readers, while tokenGrant catches on its own so it can keep a token it read
 * before the id failed. redacted prepares any text for a log line.
 */
#include "Source/Franka/FrankaWebAnswers.h"

#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace Kestrova {
namespace Robotics {
namespace FrankaWebAnswers {
namespace {

using Json = nlohmann::json;

std::uint64_t unsignedAt(const Json& object, const char* key)
{
	// at throws when the key is missing, and is_number_unsigned rejects negatives and fractions
	// such as -1 or 3.0, so only an unsigned integer gets through.
	const Json& value = object.at(key);
	if (!value.is_number_unsigned())
		throw std::runtime_error(std::string("\"") + key + "\" is not an unsigned number");
	return value.get<std::uint64_t>();
}

/// The value the reader finds in the parsed body, or the parser's or reader's complaint.
template <typename T, typename Reader>
Read<T> readJson(const std::string& body, Reader reader)
{
	Read<T> result;
	try
	{
		result.value = reader(Json::parse(body));
	}
	catch (const std::exception& e)
	{
		result.value.reset();
		result.problem = e.what();
	}
	return result;
}

}  // namespace

bool isSingleLineText(const std::string& text)
{
	// Bytes compare as unsigned, so UTF-8 bytes from 0x80 up pass while tab, newline and DEL fail.
	for (unsigned char c : text)
		if (c < 0x20 || c == 0x7F)
			return false;
	return true;
}

Read<std::string> sessionText(const std::string& body)
{
	if (body.empty() || body.size() > maxSessionTextLength || !isSingleLineText(body))
		return {std::nullopt,
			"the robot's answer is not a session text (" + std::to_string(body.size()) + " bytes, at most " +
				std::to_string(maxSessionTextLength) + " printable characters expected)"};
	return {body, ""};
}

TokenGrant tokenGrant(const std::string& body)
{
	TokenGrant grant;
	try
	{
		const Json answer = Json::parse(body);
		std::string token = answer.at("token").get<std::string>();
		// It goes into a header of later requests: a short single line only.
		if (token.empty() || token.size() > maxTokenLength || !isSingleLineText(token))
			throw std::runtime_error("\"token\" is not a single line of at most " + std::to_string(maxTokenLength) +
				" printable characters (" + std::to_string(token.size()) + " bytes)");
		// The token is stored before the id is read, so a bad or missing id still leaves the token
		// alongside the problem.
		grant.token = std::move(token);
		grant.id = unsignedAt(answer, "id");
	}
	catch (const std::exception& e)
	{
		grant.problem = e.what();
	}
	return grant;
}

Read<std::uint64_t> activeTokenId(const std::string& body)
{
	return readJson<std::uint64_t>(body, [](const Json& answer) { return unsignedAt(answer.at("activeToken"), "id"); });
}

Read<bool> fciActive(const std::string& body)
{
	return readJson<bool>(body, [](const Json& answer) { return answer.at("fciActive").get<bool>(); });
}

Read<bool> brakesLocked(const std::string& body)
{
	return readJson<bool>(body, [](const Json& answer) {
		const Json& brakesOpen = answer.at("brakesOpen");
		if (!brakesOpen.is_array())
			throw std::runtime_error("\"brakesOpen\" is not an array");
		// Calling get before the || evaluates all seven entries, so a non-boolean in any of them,
		// or fewer than seven entries, becomes the problem.
		bool anyOpen = false;
		// One entry per joint; entries past the seventh are ignored.
		for (std::size_t joint = 0; joint < 7; ++joint)
			anyOpen = brakesOpen.at(joint).get<bool>() || anyOpen;
		return !anyOpen;
	});
}

Read<bool> gripperHomed(const std::string& body)
{
	return readJson<bool>(body, [](const Json& answer) {
		const Json& selection = answer.at("selection");
		if (!selection.is_string())
			throw std::runtime_error("\"selection\" is not a text");
		return selection.get<std::string>() != "ee-no-gripper";
	});
}

std::string redacted(std::string text, const std::vector<std::string>& secrets)
{
	const std::string marker = "<redacted>";
	for (const std::string& secret : secrets)
	{
		// An empty secret is skipped: it would match at every position.
		if (secret.empty())
			continue;
		// On after the marker: a secret found inside it again would never end.
		for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + marker.size()))
			text.replace(at, secret.size(), marker);
	}
	// The cut comes after redaction, so a secret crossing the cut is never left half shown; the
	// noted size is that of the redacted text.
	if (text.size() > maxLoggedLength)
		text = text.substr(0, maxLoggedLength) + " ... (" + std::to_string(text.size()) + " bytes)";
	return text;
}

}  // namespace FrankaWebAnswers
}  // namespace Robotics
}  // namespace Kestrova
