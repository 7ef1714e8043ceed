#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova {
namespace Robotics {

/// Administers one Franka Emika Panda through the robot's web interface over
/// HTTPS: login and logout, the control token, FCI, brakes, gripper homing,
/// shutdown and state queries. Every operation that talks to the robot is one
/// blocking round trip on the caller's thread; no exception leaves the client.
///
/// The robot's certificate is self-signed, so it is checked by its public key:
/// the key is pinned on first use per robot address in the host settings
/// (FrankaWebInterfaceSettings), which may instead give a pinned key or a CA
/// file; a robot presenting another key is refused before anything is sent.
/// A pin belongs to the robot, not to the spelling of its address: a key pinned
/// on first use is stored under the numeric address and port the robot
/// answered from, so "localhost", "127.1" and "127.0.0.1" at one port are one
/// robot. A CA file given for a robot is the only trust for it.
///
/// Every request has a finite time-out (requestTimeout, 10 s by default); from
/// a shutdown request until the next login it is shutdownTimeout, because a
/// robot that is powering down may never answer. A request made on a
/// StoppableThread whose stop is requested ends within about 10 ms, and after
/// finishWithin no request outlasts its deadline; the destructor gives itself
/// closingTime. Answers are bounded (the session's limits, a few hundred kB);
/// a session text or token that is not a short single line of printable text
/// is refused, never sent back as a cookie or header. An address that is not a
/// host name or IP address with an optional port is refused without sending.
///
/// Only the encoded login form of the password is kept (see
/// encodeUsernamePassword); neither it, the password, the session cookie nor
/// the token appears in a log line.
///
/// Threads: the owner's GUI thread and a polling thread call it at the same
/// time. The request mutex serialises the exchanges with the robot (held from
/// building a request until its answer is evaluated); it is never held across
/// another operation. loggedIn and shuttingDown are atomics; token and tokenId
/// are guarded by a short mutex of their own, so the early checks made before
/// the request mutex never wait for a request in progress.
class FrankaHTTPClient
{
public:
	static constexpr std::chrono::milliseconds defaultRequestTimeout{10000};
	static constexpr std::chrono::milliseconds shutdownTimeout{100};
	/// How long the destructor may take to give back the token and log out.
	static constexpr std::chrono::milliseconds closingTime{800};

	FrankaHTTPClient(std::string ip, std::string username, std::string password);
	/// Releases a held token and logs out when still needed, within closingTime
	/// (or an earlier deadline set by finishWithin).
	~FrankaHTTPClient();
	FrankaHTTPClient(const FrankaHTTPClient&) = delete;
	FrankaHTTPClient& operator=(const FrankaHTTPClient&) = delete;

	/// Logged in and no shutdown requested since.
	bool isLoggedIn() const;
	/// "https://" followed by the robot address.
	std::string robotUrlBase() const;

	/// The outcome shows in isLoggedIn().
	void login();
	void logout();

	/// The form the robot's login expects: Base64 of the comma-separated decimal
	/// bytes of SHA-256("<password>#<username>@franka").
	static std::string encodeUsernamePassword(const std::string& username, const std::string& password);

	/// Takes the control token; force takes it from another session that holds
	/// it (the robot then asks for a confirmation at the robot).
	bool requestToken(bool force);
	bool releaseToken();
	std::optional<std::uint64_t> activeTokenId() const;
	/// Always holds a value: true exactly when this client holds the token that
	/// the robot reports as active (false when the active one cannot be read).
	std::optional<bool> isThisClientActive() const;

	/// The token operations: true when the robot answered 200; false when it
	/// refused, did not answer, or this client holds no token.
	bool activateFci();
	bool deactivateFci();
	bool lockBrakes(bool force);
	bool unlockBrakes(bool force);
	bool shutdownRobot();
	bool homeGripper();

	/// isFciActive is false (a value) while not logged in; the other two are
	/// empty then. Empty also when the robot's answer could not be read.
	std::optional<bool> isFciActive() const;
	std::optional<bool> isLocked() const;
	std::optional<bool> isGripperHomed() const;

	/// Whether the text is a host name, an IPv4 address or a bracketed IPv6
	/// address, with an optional port, and nothing that could change the host or
	/// path of a URL ("@", "/", "?", "#", blanks, ...).
	static bool isValidAddress(const std::string& address);
	const std::string& address() const { return m_ip; }
	const std::string& username() const { return m_username; }
	/// Whether the client was made with this password (compared in encoded form).
	bool hasPassword(const std::string& password) const;

	/// The time-out of the later requests made while no shutdown is pending.
	void setRequestTimeout(std::chrono::milliseconds timeout);
	/// From now on every request, one under way on any thread included, ends
	/// at the latest after this time, and none is sent after it. A later call
	/// never moves the deadline later.
	void finishWithin(std::chrono::milliseconds time);

private:
	// Session, locks, flags, token and the request helpers.
	struct State;

	/// What log lines must never show: the token, the session text and the encoded password.
	std::vector<std::string> secrets() const;

	std::string m_ip;
	std::string m_username;
	/// encodeUsernamePassword(username, password): all the login needs.
	std::string m_encodedPassword;
	std::unique_ptr<State> m_state;
};

}  // namespace Robotics
}  // namespace Kestrova
