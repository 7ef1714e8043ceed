#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Tests/Support/cpr/LoopbackHttpsServer.h"

namespace Kestrova {
namespace Testing {

/// A robot's web interface as far as the client uses it, on a loopback HTTPS
/// server: login hands out a session text, the control token has an active id,
/// FCI, brakes and end effector have a state that the requests change. A fixed
/// reply set for "METHOD target" (e.g. "GET /desk/api/system/status") replaces
/// the behaviour of that request.
///
/// Threads: the server's connection threads answer; tests set state from their
/// own thread. The mutex guards every field below.
class FakeFrankaWebInterface
{
public:
	/// With an issuer, the robot's certificate is issued by that authority instead of self-signed.
	explicit FakeFrankaWebInterface(const TestCertificateAuthority* issuer = nullptr);

	std::string address() const { return m_server.address(); }
	LoopbackHttpsServer& server() { return m_server; }
	std::vector<HttpRequest> requests() const { return m_server.requests(); }
	/// The requests whose "METHOD target" is the given one.
	std::vector<HttpRequest> requests(const std::string& methodAndTarget) const;
	void clearRequests() { m_server.clearRequests(); }

	void setReply(const std::string& methodAndTarget, HttpReply reply);
	void clearReply(const std::string& methodAndTarget);

	/// What the login answers with on success (the session cookie's value).
	static constexpr const char* sessionText = "session=7f3a/b+c";

	/// Another session holds the token: a request without force gets a token
	/// that does not become active; with force, the token becomes active only
	/// after confirmAtRobot().
	void setOtherSessionActive(bool active);
	void confirmAtRobot();
	void setBrakesOpen(bool open);
	void setFciActive(bool active);
	void setEndEffector(const std::string& selection);
	bool fciActive() const;
	bool brakesOpen() const;
	/// The id of the token last handed out.
	std::uint64_t lastTokenId() const;

private:
	HttpReply answer(const HttpRequest& request);

	mutable std::mutex m_mutex;
	std::map<std::string, HttpReply> m_replies;
	std::uint64_t m_nextTokenId = 41;
	std::uint64_t m_lastTokenId = 0;
	std::uint64_t m_activeTokenId = 0;
	bool m_hasActiveToken = false;
	std::uint64_t m_pendingTokenId = 0;
	bool m_fciActive = false;
	bool m_brakesOpen = false;
	std::string m_endEffector = "ee-franka-hand";
	// Last: its threads call answer(), which uses the fields above.
	LoopbackHttpsServer m_server;
};

}  // namespace Testing
}  // namespace Kestrova
