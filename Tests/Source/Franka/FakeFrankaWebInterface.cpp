/*
 * Fakes a Franka robot's web interface. Its HTTP server hands every request to answer, and the
 * issuer is passed through to that server. A single mutex guards the state of the control token,
 * FCI, brakes and end-effector selection. Fixed replies, set per "METHOD target" key, take
 * precedence over the built-in behaviour, and the server's record of requests can be filtered by
 * the same key. Token requests model a second session: a forced request while another holds the
 * token stays pending until confirmAtRobot.
 */
#include "Tests/Source/Franka/FakeFrankaWebInterface.h"

#include <nlohmann/json.hpp>

namespace Kestrova {
namespace Testing {
namespace {

using Json = nlohmann::json;

// Wraps a JSON body in a 200 reply.
HttpReply json(const Json& body)
{
	return HttpReply{200, body.dump()};
}

}  // namespace

FakeFrankaWebInterface::FakeFrankaWebInterface(const TestCertificateAuthority* issuer)
	: m_server([this](const HttpRequest& request) { return answer(request); }, issuer)
{}

std::vector<HttpRequest> FakeFrankaWebInterface::requests(const std::string& methodAndTarget) const
{
	std::vector<HttpRequest> matching;
	// For example, "POST /admin/api/login" matches only requests with exactly that method and
	// target, query included.
	for (const HttpRequest& request : m_server.requests())
		if (request.method + " " + request.target == methodAndTarget)
			matching.push_back(request);
	return matching;
}

void FakeFrankaWebInterface::setReply(const std::string& methodAndTarget, HttpReply reply)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_replies[methodAndTarget] = std::move(reply);
}

void FakeFrankaWebInterface::clearReply(const std::string& methodAndTarget)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_replies.erase(methodAndTarget);
}

void FakeFrankaWebInterface::setOtherSessionActive(bool active)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_hasActiveToken = active;
	// Marks the token as held elsewhere with id 7. Passing false clears the holder.
	m_activeTokenId = active ? 7 : 0;
}

void FakeFrankaWebInterface::confirmAtRobot()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// Does nothing when no forced request is pending. Otherwise the pending id becomes the active
	// token.
	if (m_pendingTokenId != 0)
	{
		m_activeTokenId = m_pendingTokenId;
		m_hasActiveToken = true;
		m_pendingTokenId = 0;
	}
}

void FakeFrankaWebInterface::setBrakesOpen(bool open)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_brakesOpen = open;
}

void FakeFrankaWebInterface::setFciActive(bool active)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_fciActive = active;
}

void FakeFrankaWebInterface::setEndEffector(const std::string& selection)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_endEffector = selection;
}

bool FakeFrankaWebInterface::fciActive() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_fciActive;
}

bool FakeFrankaWebInterface::brakesOpen() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_brakesOpen;
}

std::uint64_t FakeFrankaWebInterface::lastTokenId() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_lastTokenId;
}

HttpReply FakeFrankaWebInterface::answer(const HttpRequest& request)
{
	// The lock is held for the whole answer, so each request reads and changes the state as one
	// step.
	std::lock_guard<std::mutex> lock(m_mutex);
	const std::string key = request.method + " " + request.target;
	// A fixed reply for the key wins over all built-in handling below.
	if (auto fixed = m_replies.find(key); fixed != m_replies.end())
		return fixed->second;

	if (key == "POST /admin/api/login")
		return HttpReply{200, sessionText};
	if (key == "POST /admin/api/logout")
		return HttpReply{200, ""};
	if (key == "POST /admin/api/control-token/request" || key == "POST /admin/api/control-token/request?force")
	{
		// The "?force" target ends in 'e' and the plain one in 't'.
		const bool force = key.back() == 'e';
		// Every request gets a new id. It becomes active only if no token is held. A forced
		// request against a held token stays pending. A plain request against a held token holds
		// nothing, though its id is still returned.
		m_lastTokenId = m_nextTokenId++;
		if (!m_hasActiveToken)
		{
			m_activeTokenId = m_lastTokenId;
			m_hasActiveToken = true;
		}
		else if (force)
			m_pendingTokenId = m_lastTokenId;
		return json({{"id", m_lastTokenId}, {"token", "token-" + std::to_string(m_lastTokenId)}});
	}
	if (key == "GET /admin/api/control-token")
	{
		Json body = {{"fciActive", m_fciActive}};
		body["activeToken"] = m_hasActiveToken ? Json{{"id", m_activeTokenId}, {"ownedBy", "someone"}} : Json(nullptr);
		return json(body);
	}
	if (key == "DELETE /admin/api/control-token")
	{
		// Parses without exceptions. A malformed body is not an object, so nothing is released and
		// the reply is still 200.
		const Json body = Json::parse(request.body, nullptr, false);
		if (body.is_object() && body.value("token", "") == "token-" + std::to_string(m_activeTokenId))
		{
			m_hasActiveToken = false;
			m_activeTokenId = 0;
			// Releasing the token also turns FCI off.
			m_fciActive = false;
		}
		return HttpReply{200, ""};
	}
	if (key == "POST /admin/api/control-token/fci")
	{
		m_fciActive = true;
		return HttpReply{200, ""};
	}
	if (key == "DELETE /admin/api/control-token/fci")
	{
		m_fciActive = false;
		return HttpReply{200, ""};
	}
	if (key == "POST /desk/api/robot/open-brakes" || key == "POST /desk/api/robot/close-brakes")
	{
		m_brakesOpen = key == "POST /desk/api/robot/open-brakes";
		return HttpReply{200, ""};
	}
	if (key == "GET /desk/api/system/status")
		return json({{"brakesOpen", std::vector<bool>(7, m_brakesOpen)}, {"robotState", "idle"}});
	if (key == "GET /admin/api/end-effector")
		return json({{"selection", m_endEffector}});
	if (key == "POST /desk/api/gripper/homing" || key == "POST /admin/api/shutdown")
		return HttpReply{200, ""};
	// Any other method and target gets a 404.
	return HttpReply{404, "{\"error\":\"unknown\"}"};
}

}  // namespace Testing
}  // namespace Kestrova
