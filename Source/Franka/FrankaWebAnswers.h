#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova {
namespace Robotics {

/// What the robot's web interface answers, read from the body texts of its
/// answers (JSON), as FrankaHTTPClient needs it. Each reader gives the value, or
/// none with the problem a log line can name; none throws, whatever the text.
/// Pure functions, callable from any thread.
namespace FrankaWebAnswers {

template <typename T>
struct Read
{
	std::optional<T> value;
	/// Why there is no value; empty when there is one.
	std::string problem;
};

/// The robot's session text and control token go back to it in a cookie and a
/// header, so they must be short single lines of printable text.
constexpr std::size_t maxSessionTextLength = 4096;
constexpr std::size_t maxTokenLength = 1024;

/// The login's answer is the session text itself.
Read<std::string> sessionText(const std::string& body);

/// The answer to a token request: "token" (a string) and "id" (an unsigned
/// number). The token is given when it was read, even when the id was not.
struct TokenGrant
{
	std::optional<std::string> token;
	std::optional<std::uint64_t> id;
	std::string problem;
};
TokenGrant tokenGrant(const std::string& body);

/// "id" of the object "activeToken".
Read<std::uint64_t> activeTokenId(const std::string& body);
/// "fciActive", a boolean.
Read<bool> fciActive(const std::string& body);
/// Locked exactly when none of the first seven entries of "brakesOpen" (booleans) is true.
Read<bool> brakesLocked(const std::string& body);
/// Homed exactly when "selection" (a string) is not "ee-no-gripper".
Read<bool> gripperHomed(const std::string& body);

/// The text for a log line: every secret replaced by "<redacted>", then cut to
/// maxLoggedLength characters (with the full length noted).
constexpr std::size_t maxLoggedLength = 1000;
std::string redacted(std::string text, const std::vector<std::string>& secrets);

/// Printable text without a line break or other control character.
bool isSingleLineText(const std::string& text);

}  // namespace FrankaWebAnswers
}  // namespace Robotics
}  // namespace Kestrova
