/*
 * Drives FrankaHTTPClient against FakeFrankaWebInterface, a fake robot web interface on a loopback
 * HTTPS server. Each test checks two things: the requests the fake recorded (method, target, body,
 * cookie and token headers) and the lines the client logged. The fixture gives every test its own
 * settings directory, a fresh fake robot and a Debug-level log capture. Tests that need their own
 * certificate authorities or system trust build these themselves. The cases cover login and
 * session cookies, the control-token life cycle, token-bearing operations, state queries, shutdown
 * and time-outs, key pinning and CA files, address checks, oversized or multi-line answers, and
 * requests on stopping threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "Host/Config/GlobalSettings.h"
#include "Host/Core/Log.h"
#include "Host/Threading/StoppableThread.h"
#include "Source/Franka/FrankaHTTPClient.h"
#include "Source/Franka/FrankaWebInterfaceSettings.h"
#include "Support/cpr/cpr.h"
#include "Tests/Source/Franka/FakeFrankaWebInterface.h"
#include "Tests/TestSupport/ScopedSettingsDirectory.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Testing::FakeFrankaWebInterface;
using Kestrova::Testing::HttpReply;
using Kestrova::Testing::HttpRequest;
using Kestrova::Testing::LoopbackHttpsServer;

namespace {

// Log category used to pick the client's own lines out of the capture.
const char* const clientCategory = "FrankaHTTPClient";
// The encoded form of the fixture's credentials, "admin" with "franka123". The tests expect it as
// the login's password field and require that it never appears in the log.
const std::string adminEncoded = "NSw5OCwyMzUsMTk5LDI0MCwxMzQsNyw5LDE5Miw4Myw3MywyMzksMjQ5LDIwMCwxNjksMTM5LDEwOSwxMzUsMTM1LDE4Niw"
								 "4OCw3MSwyMzgsMTc5LDE3OSwxMDcsMTYwLDM1LDc2LDEwMywxMjcsMTI1";

class FrankaHTTPClientTest : public ::testing::Test
{
protected:
	// An empty address means the fake robot's own. The 5 s time-out is the one later tests compare
	// shorter or delayed answers against.
	std::unique_ptr<FrankaHTTPClient> makeClient(const std::string& address = "")
	{
		auto client = std::make_unique<FrankaHTTPClient>(address.empty() ? robot.address() : address, "admin", "franka123");
		client->setRequestTimeout(std::chrono::seconds(5));
		return client;
	}
	/// A client that is logged in and holds the token (id 41).
	std::unique_ptr<FrankaHTTPClient> connectedClient()
	{
		// The fake hands out token ids from 41 on, so the first request gets id 41 and the token
		// text "token-41". Requests and log are cleared afterwards, so each test sees only what it
		// does itself.
		auto client = makeClient();
		client->login();
		EXPECT_TRUE(client->isLoggedIn());
		EXPECT_TRUE(client->requestToken(false));
		robot.clearRequests();
		log->clear();
		return client;
	}
	std::vector<std::string> lines(int level) const { return log->texts(level, clientCategory); }

	// Declared first, so the temporary settings directory exists before any client stores a pin or
	// reads one.
	Testing::ScopedSettingsDirectory settings;
	FakeFrankaWebInterface robot;
	Log::ScopedCapture log{Log::Debug};
};

// Covers empty credentials, a password with non-ASCII UTF-8 bytes, and a 100-character user name
// with a password holding the '#' and '@' that the encoded text also uses as separators.
TEST(FrankaHTTPClientEncoding, EncodesCredentialsAsTheLoginExpects)
{
	// Expected: Base64 of the decimal SHA-256 bytes of "<password>#<user>@franka", computed with another tool.
	struct Case
	{
		std::string username, password, encoded;
	};
	const std::vector<Case> cases = {
		{"admin", "franka123", adminEncoded},
		{"", "",
			"MjEwLDE3LDEwMywxNjQsMjE3LDYsNDMsMTMwLDc5LDEwOSwyNDQsOSwyMjIsMTA4LDkyLDg3LDQ0LDE3NSwxNTAsNyw2NSw5MSwyMiwxNzIsMTUsMTMy"
			"LDIzNCwyMTYsMzEsMjM2LDIxNSw1Mw=="},
		{"user", "p\xC3\xA4ssw\xC3\xB6rd",
			"MjYsMTgxLDE5OSw1OCwyMzgsMTE3LDE2LDE2NCw3NCwxNjcsMTU1LDcwLDE2NywyMjYsMjU0LDQ0LDQ2LDk2LDEwMCwyNDAsMjU0LDI5LDE4NywyMTgs"
			"MTgxLDExNCwyMDMsMTM2LDE2MSw3MCwyMzEsMjQ="},
		{std::string(100, 'a'), "b#c@d",
			"MTM3LDI1LDY2LDE5MywxNDgsMTY5LDIxNiw2MCw3MSwzMCwyMDYsMTUwLDI0Myw4MCw1Niw0OCwyNTAsMTksMTQzLDcwLDI0MiwxMDAsNDMsMTk0LDEw"
			"OSwxMTQsMjUzLDI1MCwyNDksMTY0LDMxLDIxNQ=="},
	};
	for (const Case& c : cases)
		EXPECT_EQ(FrankaHTTPClient::encodeUsernamePassword(c.username, c.password), c.encoded) << c.username;
}

TEST(FrankaHTTPClientAddress, AcceptsOnlyAHostWithAnOptionalPort)
{
	// Accepted: IPv4 addresses, host names, a host with a port, and bracketed IPv6 with or without
	// a port.
	for (const char* valid : {"172.16.0.2", "robot.local", "panda-1", "127.0.0.1:8443", "[::1]:443", "[fe80::1]"})
		EXPECT_TRUE(FrankaHTTPClient::isValidAddress(valid)) << valid;
	// Refused: user info, path, query, fragment, space, scheme, unbracketed IPv6, unclosed or
	// trailed brackets, port 0, a port above 65535, an empty or non-numeric port, a leading hyphen
	// and a trailing newline.
	for (const char* invalid : {"", "robot@evil.host", "evil.host/x", "host?x", "host#x", "a b", "https://robot", "::1", "[::1",
			 "[::1]x", "host:0", "host:99999", "host:", "host:8a", "-robot", "robot\n"})
		EXPECT_FALSE(FrankaHTTPClient::isValidAddress(invalid)) << invalid;
}

TEST_F(FrankaHTTPClientTest, LoginSendsCompactJsonAndTheSessionRidesOnLaterRequests)
{
	auto client = makeClient();
	EXPECT_EQ(client->robotUrlBase(), "https://" + robot.address());
	EXPECT_FALSE(client->isLoggedIn());
	client->login();
	ASSERT_TRUE(client->isLoggedIn());
	// A second login while logged in sends nothing; the request count below shows this.
	client->login();
	EXPECT_TRUE(log->contains(Log::Debug, clientCategory, "Already logged in"));
	EXPECT_EQ(client->isFciActive(), std::optional<bool>(false));
	client->logout();
	EXPECT_FALSE(client->isLoggedIn());
	// After logout this query is still sent, but with no cookie.
	client->activeTokenId();

	const auto requests = robot.requests();
	// The four requests are: one login (despite two calls), the GET from isFciActive, the logout,
	// and the cookie-less GET from activeTokenId.
	ASSERT_EQ(requests.size(), 4u);
	EXPECT_EQ(requests[0].method + " " + requests[0].target, "POST /admin/api/login");
	EXPECT_EQ(requests[0].header("content-type"), "application/json");
	EXPECT_EQ(requests[0].body, "{\"login\":\"admin\",\"password\":\"" + adminEncoded + "\"}");
	EXPECT_FALSE(requests[0].hasHeader("cookie"));
	// The whole login answer is the cookie's value, URL-encoded on the wire.
	EXPECT_EQ(requests[1].method + " " + requests[1].target, "GET /admin/api/control-token");
	// The session text is percent-encoded in the cookie: '=' becomes %3D, '/' becomes %2F and '+'
	// becomes %2B.
	EXPECT_EQ(requests[1].header("cookie"), "authorization=session%3D7f3a%2Fb%2Bc");
	EXPECT_EQ(requests[2].method + " " + requests[2].target, "POST /admin/api/logout");
	EXPECT_EQ(requests[2].header("cookie"), "authorization=session%3D7f3a%2Fb%2Bc");
	EXPECT_FALSE(requests[3].hasHeader("cookie"));

	// None of the password, its encoded form or the session text may appear in any captured line.
	for (const std::string& secret : {std::string("franka123"), adminEncoded, std::string(FakeFrankaWebInterface::sessionText)})
		EXPECT_EQ(log->countContaining(secret), 0u) << secret;
}

TEST_F(FrankaHTTPClientTest, FailedLoginSaysWhatToCheck)
{
	robot.setReply("POST /admin/api/login", HttpReply{401, "{\"error\":\"wrong credentials\"}"});
	auto client = makeClient();
	client->login();
	EXPECT_FALSE(client->isLoggedIn());
	EXPECT_EQ(lines(Log::Warning),
		(std::vector<std::string>{"Could not log in", "Error code: \n401 - HTTP/1.1 401 Unauthorized",
			"Error text: \n{\"error\":\"wrong credentials\"}"}));

	log->clear();
	// Nothing listens on an unused port, so there is no HTTP status. The warning then reports code
	// 0 with a hint about power and network instead of a status line.
	auto nobody = makeClient("127.0.0.1:" + std::to_string(LoopbackHttpsServer::unusedPort()));
	nobody->login();
	EXPECT_FALSE(nobody->isLoggedIn());
	EXPECT_EQ(lines(Log::Warning),
		(std::vector<std::string>{
			"Could not log in", "Error code: 0. Is the robot turned on and on the same network, at the expected address?"}));
}

TEST_F(FrankaHTTPClientTest, ControlTokenIsRequestedForcedAndReleased)
{
	auto client = makeClient();
	client->login();
	// Before any token is held, the answer is false, not unknown.
	EXPECT_EQ(client->isThisClientActive(), std::optional<bool>(false)) << "no token held";
	ASSERT_TRUE(client->requestToken(false));
	EXPECT_EQ(client->activeTokenId(), std::optional<std::uint64_t>(41));
	EXPECT_EQ(client->isThisClientActive(), std::optional<bool>(true));

	robot.clearRequests();
	// With a token already held, an unforced request returns true without contacting the robot.
	EXPECT_TRUE(client->requestToken(false));
	EXPECT_TRUE(robot.requests().empty());
	EXPECT_TRUE(log->contains(Log::Debug, clientCategory, "We already have a token"));

	// Forced while we hold it: sent with "?force", the new token replaces the old one.
	robot.setOtherSessionActive(true);
	// The fake makes the forced token active only after confirmAtRobot(). The new token (id 42)
	// then replaces token 41 in the client.
	EXPECT_TRUE(client->requestToken(true));
	robot.confirmAtRobot();
	EXPECT_EQ(client->isThisClientActive(), std::optional<bool>(true));
	EXPECT_TRUE(client->releaseToken());
	EXPECT_EQ(client->isThisClientActive(), std::optional<bool>(false));
	robot.clearRequests();
	// Releasing with no token held succeeds without any request.
	EXPECT_TRUE(client->releaseToken());
	EXPECT_TRUE(robot.requests().empty());
	EXPECT_TRUE(log->contains(Log::Debug, clientCategory, "We have no token to release"));
}

TEST_F(FrankaHTTPClientTest, TokenRequestAndReleaseBodies)
{
	auto client = makeClient();
	client->login();
	client->requestToken(false);
	robot.setOtherSessionActive(true);
	client->requestToken(true);
	robot.confirmAtRobot();
	client->releaseToken();

	const auto requested = robot.requests("POST /admin/api/control-token/request");
	// The "?force" query is part of the target, so forced requests are filtered apart from plain
	// ones.
	const auto forced = robot.requests("POST /admin/api/control-token/request?force");
	const auto released = robot.requests("DELETE /admin/api/control-token");
	ASSERT_EQ(requested.size(), 1u);
	ASSERT_EQ(forced.size(), 1u);
	ASSERT_EQ(released.size(), 1u);
	EXPECT_EQ(requested[0].body, "{\"requestedBy\":\"admin\"}");
	EXPECT_EQ(requested[0].header("content-type"), "application/json");
	EXPECT_EQ(forced[0].body, "{\"requestedBy\":\"admin\"}");
	// The release carries the forced token, 42, not the first one, 41.
	EXPECT_EQ(released[0].body, "{\"token\":\"token-42\"}");
}

TEST_F(FrankaHTTPClientTest, TokenOperationsCarryTheTokenWhereTheRobotExpectsIt)
{
	auto client = connectedClient();
	EXPECT_TRUE(client->activateFci());
	EXPECT_TRUE(robot.fciActive());
	EXPECT_TRUE(client->unlockBrakes(false));
	EXPECT_TRUE(robot.brakesOpen());
	EXPECT_TRUE(client->lockBrakes(true));
	EXPECT_FALSE(robot.brakesOpen());
	EXPECT_TRUE(client->homeGripper());
	EXPECT_TRUE(client->deactivateFci());
	EXPECT_FALSE(robot.fciActive());

	const auto requests = robot.requests();
	// Exactly five requests, so each operation sends one request and no extra status query.
	ASSERT_EQ(requests.size(), 5u);
	struct Expected
	{
		std::string request, body, controlTokenHeader;
	};
	// Admin endpoints and gripper homing carry the token in the JSON body. The desk brake
	// endpoints carry it in the x-control-token header, with only the force flag in the body. An
	// empty expected header means none is sent.
	const std::vector<Expected> expected = {
		{"POST /admin/api/control-token/fci", "{\"token\":\"token-41\"}", ""},
		{"POST /desk/api/robot/open-brakes", "{\"force\":false}", "token-41"},
		{"POST /desk/api/robot/close-brakes", "{\"force\":true}", "token-41"},
		{"POST /desk/api/gripper/homing", "{\"token\":\"token-41\"}", ""},
		{"DELETE /admin/api/control-token/fci", "{\"token\":\"token-41\"}", ""},
	};
	for (size_t i = 0; i < expected.size(); ++i)
	{
		EXPECT_EQ(requests[i].method + " " + requests[i].target, expected[i].request);
		EXPECT_EQ(requests[i].body, expected[i].body) << expected[i].request;
		EXPECT_EQ(requests[i].header("x-control-token"), expected[i].controlTokenHeader) << expected[i].request;
		EXPECT_EQ(requests[i].header("cookie"), "authorization=session%3D7f3a%2Fb%2Bc") << expected[i].request;
	}
	// The token text is never logged, whether it went in a body or a header.
	EXPECT_EQ(log->countContaining("token-41"), 0u);
}

TEST_F(FrankaHTTPClientTest, TokenOperationsWithoutTokenSendNothingAndFail)
{
	auto client = makeClient();
	client->login();
	robot.clearRequests();
	// Each operation needs a token; the client is logged in but has never requested one.
	const std::vector<std::pair<std::string, std::function<bool()>>> operations = {
		{"activateFci", [&] { return client->activateFci(); }},
		{"deactivateFci", [&] { return client->deactivateFci(); }},
		{"lockBrakes", [&] { return client->lockBrakes(false); }},
		{"unlockBrakes", [&] { return client->unlockBrakes(false); }},
		{"homeGripper", [&] { return client->homeGripper(); }},
		{"shutdownRobot", [&] { return client->shutdownRobot(); }},
	};
	for (const auto& [name, operation] : operations)
		EXPECT_FALSE(operation()) << name;
	EXPECT_TRUE(robot.requests().empty());
	// Each operation logs "We have no token" once at Debug, and failing this way leaves the
	// session intact.
	EXPECT_EQ(lines(Log::Debug), std::vector<std::string>(operations.size(), "We have no token"));
	EXPECT_TRUE(client->isLoggedIn());
}

TEST_F(FrankaHTTPClientTest, RefusedTokenOperationsReportWhatTheRobotSaid)
{
	auto client = connectedClient();
	// The refusal echoes the token. The 409 carries an empty body, so the FCI failure logs only
	// its headline, without code or response lines.
	robot.setReply("POST /desk/api/robot/open-brakes", HttpReply{403, "{\"error\":\"token-41 not allowed\"}"});
	robot.setReply("POST /admin/api/control-token/fci", HttpReply{409, ""});
	EXPECT_FALSE(client->unlockBrakes(false));
	EXPECT_FALSE(client->activateFci());
	// The echoed token in the response is replaced by "<redacted>" before logging.
	EXPECT_EQ(lines(Log::Debug),
		(std::vector<std::string>{"Could not unlock the robot brakes!", "Error code:\n403",
			"Response:\n{\"error\":\"<redacted> not allowed\"}", "Could not activate FCI"}));
}

TEST_F(FrankaHTTPClientTest, StateQueriesJudgeTheRobotsAnswers)
{
	auto client = makeClient();
	// Before login, isFciActive answers false while the other two queries answer unknown, and none
	// of them sends a request.
	EXPECT_EQ(client->isFciActive(), std::optional<bool>(false));
	EXPECT_EQ(client->isLocked(), std::nullopt);
	EXPECT_EQ(client->isGripperHomed(), std::nullopt);
	EXPECT_TRUE(robot.requests().empty()) << "nothing is asked before login";
	client->login();

	struct Case
	{
		const char* request;
		std::string body;
		std::optional<bool> expected;
	};
	// Building blocks for the brakesOpen arrays, one "false," or "true," per joint.
	const std::string f = "false,", t = "true,";
	// isLocked is true only if the first seven entries are all false; entries after the seventh
	// are ignored, as the eight-entry case shows. Fewer than seven entries, a non-boolean entry, a
	// non-array or non-JSON gives unknown. The gripper query is true only for "ee-franka-hand".
	// fciActive must be a JSON boolean.
	const std::vector<Case> cases = {
		{"GET /desk/api/system/status", "{\"brakesOpen\":[" + f + f + f + f + f + f + "false]}", true},
		{"GET /desk/api/system/status", "{\"brakesOpen\":[" + f + f + f + t + f + f + "false]}", false},
		{"GET /desk/api/system/status", "{\"brakesOpen\":[" + f + f + f + f + f + f + f + "true]}", true},
		{"GET /desk/api/system/status", "{\"brakesOpen\":[" + f + f + f + f + f + "false]}", std::nullopt},
		{"GET /desk/api/system/status", "{\"brakesOpen\":[" + f + f + f + f + f + f + "0]}", std::nullopt},
		{"GET /desk/api/system/status", "{\"brakesOpen\":false}", std::nullopt},
		{"GET /desk/api/system/status", "brakes are open", std::nullopt},
		{"GET /admin/api/end-effector", "{\"selection\":\"ee-no-gripper\"}", false},
		{"GET /admin/api/end-effector", "{\"selection\":\"ee-franka-hand\"}", true},
		{"GET /admin/api/end-effector", "{\"selection\":5}", std::nullopt},
		{"GET /admin/api/end-effector", "{}", std::nullopt},
		{"GET /admin/api/control-token", "{\"fciActive\":true}", true},
		{"GET /admin/api/control-token", "{\"fciActive\":false}", false},
		{"GET /admin/api/control-token", "{\"fciActive\":\"yes\"}", std::nullopt},
		{"GET /admin/api/control-token", "", std::nullopt},
	};
	for (const Case& c : cases)
	{
		robot.setReply(c.request, HttpReply{200, c.body});
		const std::string request = c.request;
		// Each target is answered by the query that reads it.
		const std::optional<bool> answer = request == "GET /desk/api/system/status" ? client->isLocked()
			: request == "GET /admin/api/end-effector"                              ? client->isGripperHomed()
																					: client->isFciActive();
		EXPECT_EQ(answer, c.expected) << c.request << " " << c.body;
		// Cleared after each case, so the next one starts from the fake's normal behaviour unless
		// it sets a reply itself.
		robot.clearReply(c.request);
	}

	// A non-200 status gives unknown and the debug line checked next.
	robot.setReply("GET /admin/api/end-effector", HttpReply{500, ""});
	EXPECT_EQ(client->isGripperHomed(), std::nullopt);
	EXPECT_TRUE(log->contains(Log::Debug, clientCategory, "Could not get robot status"));
}

TEST_F(FrankaHTTPClientTest, MalformedTokenAnswersKeepWhatWasRead)
{
	auto client = makeClient();
	client->login();
	// A token without an id is a malformed answer: the request fails with two error lines, the
	// second carrying some detail.
	robot.setReply("POST /admin/api/control-token/request", HttpReply{200, "{\"token\":\"abc\"}"});
	EXPECT_FALSE(client->requestToken(false));
	const auto errors = lines(Log::Error);
	ASSERT_EQ(errors.size(), 2u);
	EXPECT_EQ(errors[0], "Could not get ID of active control token, malformed response");
	EXPECT_FALSE(errors[1].empty());
	// The token read before the missing id is kept, and released.
	EXPECT_EQ(client->isThisClientActive(), std::optional<bool>(false));
	EXPECT_TRUE(client->releaseToken());
	const auto released = robot.requests("DELETE /admin/api/control-token");
	ASSERT_EQ(released.size(), 1u);
	EXPECT_EQ(released[0].body, "{\"token\":\"abc\"}");

	// A non-JSON answer and a negative id are refused the same way.
	robot.setReply("POST /admin/api/control-token/request", HttpReply{200, "<html>busy</html>"});
	EXPECT_FALSE(client->requestToken(false));
	robot.setReply("POST /admin/api/control-token/request", HttpReply{200, "{\"token\":\"abc\",\"id\":-3}"});
	EXPECT_FALSE(client->requestToken(false));

	// An active token that cannot be read makes nobody's token active.
	robot.clearReply("POST /admin/api/control-token/request");
	// Back to the fake's own answer, so a real token with id 41 is held for the queries below.
	ASSERT_TRUE(client->requestToken(false));
	// A null active token, a string id, a JSON array and non-JSON each make the active id unknown
	// and this client not active.
	for (const char* body : {"{\"activeToken\":null}", "{\"activeToken\":{\"id\":\"41\"}}", "[]", "not json"})
	{
		robot.setReply("GET /admin/api/control-token", HttpReply{200, body});
		EXPECT_EQ(client->activeTokenId(), std::nullopt) << body;
		EXPECT_EQ(client->isThisClientActive(), std::optional<bool>(false)) << body;
	}
	EXPECT_TRUE(log->contains(Log::Debug, clientCategory, "Could not get ID of active control token, malformed response"));
}

TEST_F(FrankaHTTPClientTest, ShutdownThatGetsNoAnswerEndsTheSessionWithShortTimeOuts)
{
	auto client = connectedClient();
	// A 3 s delay is within the 5 s time-out, yet the shutdown fails, so it waits less. Failing
	// still ends the session.
	robot.setReply("POST /admin/api/shutdown", HttpReply{200, "", std::chrono::milliseconds(3000)});
	EXPECT_FALSE(client->shutdownRobot());
	EXPECT_FALSE(client->isLoggedIn());
	EXPECT_TRUE(log->contains(Log::Info, clientCategory, "Shutting down robot"));
	EXPECT_TRUE(log->contains(Log::Debug, clientCategory, "Could not shutdown the robot"));
	const auto shutdown = robot.requests("POST /admin/api/shutdown");
	ASSERT_EQ(shutdown.size(), 1u);
	EXPECT_EQ(shutdown[0].body, "{\"token\":\"token-41\"}");

	// While the robot goes down, an answer that takes a second counts as none.
	robot.setReply("GET /desk/api/system/status", HttpReply{200, "{\"brakesOpen\":[]}", std::chrono::milliseconds(1000)});
	EXPECT_EQ(client->isLocked(), std::nullopt);
	EXPECT_EQ(client->activeTokenId(), std::nullopt);

	robot.clearRequests();
	// Release succeeds without sending a request, to avoid hanging on a robot that is going down.
	EXPECT_TRUE(client->releaseToken());
	EXPECT_TRUE(log->contains(Log::Debug, clientCategory, "Robot is shutting down, we would hang trying to release the token"));
	// Destroying the client tries a logout. Either that is the only recorded request, or it timed
	// out and "Could not log out" was logged; no token release is ever sent.
	client.reset();
	// No token release; the logout is tried, with the short time-out, which a
	// busy machine may exceed before the request is out.
	const auto requests = robot.requests();
	EXPECT_TRUE(robot.requests("DELETE /admin/api/control-token").empty());
	EXPECT_LE(requests.size(), 1u);
	EXPECT_TRUE(requests.size() == 1u ? requests[0].target == "/admin/api/logout"
									  : log->contains(Log::Debug, clientCategory, "Could not log out"));
}

TEST_F(FrankaHTTPClientTest, AnsweredShutdownEndsTheSessionAndLoginStartsANewOne)
{
	auto client = connectedClient();
	// An answered shutdown returns true and also logs the client out.
	EXPECT_TRUE(client->shutdownRobot());
	EXPECT_TRUE(log->contains(Log::Info, clientCategory, "Robot shut down"));
	EXPECT_FALSE(client->isLoggedIn());
	client->login();
	EXPECT_TRUE(client->isLoggedIn());
	EXPECT_EQ(robot.requests("POST /admin/api/login").size(), 1u);
	// Normal time-outs again: a second's delay is waited for.
	robot.setReply("GET /desk/api/system/status",
		HttpReply{200, "{\"brakesOpen\":[true,true,true,true,true,true,true]}", std::chrono::milliseconds(1000)});
	EXPECT_EQ(client->isLocked(), std::optional<bool>(false));
}

TEST_F(FrankaHTTPClientTest, SilentRobotTimesOut)
{
	auto client = connectedClient();
	client->setRequestTimeout(std::chrono::milliseconds(200));
	// A 3 s delay against a 200 ms time-out makes the query unknown. isThisClientActive then
	// answers false rather than unknown.
	robot.setReply("GET /admin/api/control-token", HttpReply{200, "{\"fciActive\":true}", std::chrono::milliseconds(3000)});
	EXPECT_EQ(client->isFciActive(), std::nullopt);
	EXPECT_EQ(client->isThisClientActive(), std::optional<bool>(false));
	// The client works on once the robot answers again.
	robot.clearReply("GET /admin/api/control-token");
	// The token is still held after the failed queries, so with the time-out restored the client
	// is active again.
	client->setRequestTimeout(std::chrono::seconds(5));
	EXPECT_EQ(client->isThisClientActive(), std::optional<bool>(true));
}

TEST_F(FrankaHTTPClientTest, PinsTheRobotsKeyOnFirstUse)
{
	// Trust on first use: nothing is stored before the first login. Afterwards the server's key is
	// pinned with no CA file, and one Info line reports it.
	EXPECT_EQ(FrankaWebInterfaceSettings::storedTrust(robot.address()), std::nullopt);
	auto client = makeClient();
	client->login();
	ASSERT_TRUE(client->isLoggedIn());
	const auto trust = FrankaWebInterfaceSettings::storedTrust(robot.address());
	ASSERT_TRUE(trust.has_value());
	EXPECT_EQ(trust->pinnedPublicKey, robot.server().publicKeyPin());
	EXPECT_TRUE(trust->caFile.empty());
	EXPECT_EQ(log->texts(Log::Info, clientCategory).size(), 1u);

	// A later client of the same address is held to the stored key.
	log->clear();
	auto again = makeClient();
	again->login();
	EXPECT_TRUE(again->isLoggedIn());
	// A second client is checked against the stored pin and logs no new first use.
	EXPECT_TRUE(log->texts(Log::Info, clientCategory).empty());
}

TEST_F(FrankaHTTPClientTest, RefusesARobotThatPresentsAnotherKey)
{
	LoopbackHttpsServer impostor;
	// The impostor's key is stored as the pin for the real robot's address, so the real robot
	// presents a key that does not match.
	ASSERT_TRUE(FrankaWebInterfaceSettings::storeTrust({robot.address(), impostor.publicKeyPin(), ""}));
	auto client = makeClient();
	client->login();
	EXPECT_FALSE(client->isLoggedIn());
	EXPECT_TRUE(robot.requests().empty()) << "nothing, in particular no credentials, reaches the robot";
	const auto errors = lines(Log::Error);
	ASSERT_EQ(errors.size(), 1u);
	// The error names the presented key, the pinned key and the settings where the pin can be
	// corrected.
	EXPECT_NE(errors[0].find("presented the certificate key " + robot.server().publicKeyPin()), std::string::npos) << errors[0];
	EXPECT_NE(errors[0].find("not the key pinned for this address (" + impostor.publicKeyPin() + ")"), std::string::npos);
	EXPECT_NE(errors[0].find("\"Franka Web Interface\" settings"), std::string::npos);
	EXPECT_EQ(FrankaWebInterfaceSettings::storedTrust(robot.address())->pinnedPublicKey, impostor.publicKeyPin())
		<< "a mismatch never replaces the pin";

	// Corrected settings take effect without a new client.
	ASSERT_TRUE(FrankaWebInterfaceSettings::storeTrust({robot.address(), robot.server().publicKeyPin(), ""}));
	client->login();
	EXPECT_TRUE(client->isLoggedIn());
}

TEST_F(FrankaHTTPClientTest, TrustsARobotCertificateFromTheGivenCaFile)
{
	LoopbackHttpsServer other;
	Testing::TemporaryDirectory folder;
	// The fake's certificate is self-signed, so its own PEM works as a CA file; the other server's
	// PEM does not sign it.
	const std::string robotCa = folder.write("robot.pem", robot.server().certificatePem()).toString();
	const std::string otherCa = folder.write("other.pem", other.certificatePem()).toString();
	const std::string missingCa = (folder.path() / "missing.pem").toString();

	ASSERT_TRUE(FrankaWebInterfaceSettings::storeTrust({robot.address(), "", otherCa}));
	auto refused = makeClient();
	refused->login();
	EXPECT_FALSE(refused->isLoggedIn());
	EXPECT_TRUE(robot.requests().empty());
	ASSERT_EQ(lines(Log::Error).size(), 1u);
	EXPECT_NE(lines(Log::Error)[0].find("was refused"), std::string::npos);

	log->clear();
	// A CA file that does not exist fails the login with an error naming the path.
	ASSERT_TRUE(FrankaWebInterfaceSettings::storeTrust({robot.address(), "", missingCa}));
	auto unreadable = makeClient();
	unreadable->login();
	EXPECT_FALSE(unreadable->isLoggedIn());
	ASSERT_EQ(lines(Log::Error).size(), 1u);
	EXPECT_NE(lines(Log::Error)[0].find("The CA file \"" + missingCa + "\""), std::string::npos) << lines(Log::Error)[0];

	ASSERT_TRUE(FrankaWebInterfaceSettings::storeTrust({robot.address(), "", robotCa}));
	auto trusted = makeClient();
	trusted->login();
	EXPECT_TRUE(trusted->isLoggedIn());
}

TEST_F(FrankaHTTPClientTest, AddressThatCouldRedirectTheLoginIsNeverContacted)
{
	// An address with user info fails validation. No TLS handshake takes place and no trust is
	// stored under that spelling.
	auto client = makeClient("admin@" + robot.address());
	client->login();
	EXPECT_FALSE(client->isLoggedIn());
	EXPECT_EQ(robot.server().handshakes(), 0);
	ASSERT_EQ(lines(Log::Error).size(), 1u);
	EXPECT_NE(lines(Log::Error)[0].find("is not a host name or IP address"), std::string::npos);
	EXPECT_EQ(FrankaWebInterfaceSettings::storedTrust("admin@" + robot.address()), std::nullopt);
}

}  // namespace

namespace {

// rfind(prefix, 0) can only match at position 0, so this is a starts-with test.
bool anyLineStartsWith(const std::vector<std::string>& lines, const std::string& prefix)
{
	for (const std::string& line : lines)
		if (line.rfind(prefix, 0) == 0)
			return true;
	return false;
}

/// Sets the system's trusted authorities (SSL_CERT_FILE and SSL_CERT_DIR, as for OpenSSL) for a test.
class ScopedSystemTrust
{
public:
	// The third argument 1 overwrites any existing value. Both variables stay set until the
	// destructor removes them.
	ScopedSystemTrust(const std::string& file, const std::string& directory)
	{
		::setenv("SSL_CERT_FILE", file.c_str(), 1);
		::setenv("SSL_CERT_DIR", directory.c_str(), 1);
	}
	~ScopedSystemTrust()
	{
		::unsetenv("SSL_CERT_FILE");
		::unsetenv("SSL_CERT_DIR");
	}
	// Not copyable, so only one object unsets the variables.
	ScopedSystemTrust(const ScopedSystemTrust&) = delete;
	ScopedSystemTrust& operator=(const ScopedSystemTrust&) = delete;
};

}  // namespace

/// A CA file given for a robot is its only trust: an authority the system
/// trusts (here a second CA in the system's CA directory) signs nothing for it.
TEST(FrankaHTTPClientTrust, TheCaFileOfARobotIsItsOnlyTrust)
{
	// Not a fixture test, so it makes its own settings directory and log capture.
	Testing::ScopedSettingsDirectory settings;
	Log::ScopedCapture log;
	Testing::TestCertificateAuthority robotsCa("Robot CA");
	Testing::TestCertificateAuthority systemCa("A CA the system trusts");
	Testing::TestCertificateAuthority bundledCa("Another CA the system trusts");
	FakeFrankaWebInterface signedBySystemCa(&systemCa);
	Testing::TemporaryDirectory folder;
	const std::string systemDirectory = (folder.path() / "system-certs").toString();
	// Stored under the hashed file name that OpenSSL's directory lookup expects, so SSL_CERT_DIR
	// finds this CA.
	folder.write("system-certs/" + systemCa.hashedFileName(), systemCa.certificatePem());
	const std::string robotsCaFile = folder.write("robot-ca.pem", robotsCa.certificatePem()).toString();
	// A small bundle in place of the system's: reading the real one under sanitizers takes longer than the
	// test server waits for a handshake.
	const std::string systemBundle = folder.write("system-bundle.pem", bundledCa.certificatePem()).toString();
	ScopedSystemTrust systemTrust(systemBundle, systemDirectory);

	// The system's authorities do sign the robot's certificate ...
	cpr::Session verifying;
	verifying.SetTimeout(cpr::Timeout{30000});
	verifying.SetUrl(cpr::Url{signedBySystemCa.server().url("/admin/api/control-token")});
	// A plain cpr session with its default verification accepts the robot through the system
	// directory. This shows the client's later refusal comes from the CA file alone.
	const cpr::Response verified = verifying.Get();
	EXPECT_EQ(verified.status_code, 200) << verified.error.message;
	// Cleared so the check below sees only what the client sends.
	signedBySystemCa.clearRequests();

	// ... but not for a robot whose settings name a CA file: nothing reaches it.
	ASSERT_TRUE(FrankaWebInterfaceSettings::storeTrust({signedBySystemCa.address(), "", robotsCaFile}));
	FrankaHTTPClient client(signedBySystemCa.address(), "admin", "franka123");
	client.login();
	EXPECT_FALSE(client.isLoggedIn());
	// The client refuses the server before sending anything, so the login body with the encoded
	// password never arrives.
	EXPECT_TRUE(signedBySystemCa.requests().empty()) << "the encoded password went out";
	EXPECT_TRUE(anyLineStartsWith(log->texts(Log::Error, clientCategory),
		"The certificate of the robot at " + signedBySystemCa.address() + " was refused"));

	// A robot whose certificate that file's authority issued is trusted.
	FakeFrankaWebInterface signedByRobotsCa(&robotsCa);
	ASSERT_TRUE(FrankaWebInterfaceSettings::storeTrust({signedByRobotsCa.address(), "", robotsCaFile}));
	FrankaHTTPClient trusted(signedByRobotsCa.address(), "admin", "franka123");
	trusted.login();
	EXPECT_TRUE(trusted.isLoggedIn());
}

/// However its address is spelt, a robot is pinned once, under its numeric
/// address and port, and every spelling is held to that pin.
TEST_F(FrankaHTTPClientTest, ARobotIsPinnedOnceUnderEverySpellingOfItsAddress)
{
	const std::string port = std::to_string(robot.server().port());
	// Four host spellings that the client resolves to the same loopback address, all with the
	// robot's port.
	for (const std::string host : {"127.0.0.1", "127.1", "localhost", "2130706433"})
	{
		SCOPED_TRACE(host);
		auto client = makeClient(host + ":" + port);
		client->login();
		EXPECT_TRUE(client->isLoggedIn());
	}
	// Only the first spelling pins the key; the others find the pin under the numeric address.
	EXPECT_EQ(lines(Log::Info).size(), 1u) << "one first use";
	FrankaWebInterfaceSettings stored;
	GlobalSettings::load(GlobalSettings::settingsName<FrankaWebInterfaceSettings>(), stored);
	ASSERT_EQ(stored.robots().size(), 1u);
	EXPECT_EQ(stored.robots()[0].address, "127.0.0.1:" + port);
	EXPECT_EQ(stored.robots()[0].pinnedPublicKey, robot.server().publicKeyPin());

	// Another device answering at one of the spellings meets the pin.
	LoopbackHttpsServer impostor;
	// The robot's key is stored as the pin for the impostor's numeric address. A client using the
	// "localhost" spelling is then held to it and refused before any request.
	ASSERT_TRUE(FrankaWebInterfaceSettings::storeTrust(
		{"127.0.0.1:" + std::to_string(impostor.port()), robot.server().publicKeyPin(), ""}));
	auto fooled = makeClient("localhost:" + std::to_string(impostor.port()));
	fooled->login();
	EXPECT_FALSE(fooled->isLoggedIn());
	EXPECT_TRUE(impostor.requests().empty());
}

/// An answer larger than the robot ever sends (64 MB here) ends its request with
/// a clear message without being kept, and the client goes on working.
TEST_F(FrankaHTTPClientTest, AnOversizedAnswerEndsItsRequestAndTheClientGoesOn)
{
	auto client = makeClient();
	// Writing 64 MB takes a loaded machine a while; the test is about what is kept.
	client->setRequestTimeout(std::chrono::seconds(60));
	// 64 MiB is beyond the client's answer limit. The login fails with a warning, and the body is
	// not kept.
	robot.setReply("POST /admin/api/login", HttpReply{200, std::string(64 * 1024 * 1024, 'x')});
	client->login();
	EXPECT_FALSE(client->isLoggedIn());
	const auto warnings = lines(Log::Warning);
	ASSERT_FALSE(warnings.empty());
	EXPECT_NE(warnings[0].find("with more than its web interface ever sends"), std::string::npos) << warnings[0];

	// The fourth field adds an 80 KiB header line. A header section that large is refused too,
	// even with a small body.
	robot.setReply("POST /admin/api/login", HttpReply{200, "ok", {}, "X-Padding: " + std::string(80 * 1024, 'h') + "\r\n"});
	client->login();
	EXPECT_FALSE(client->isLoggedIn());

	robot.clearReply("POST /admin/api/login");
	// With the normal reply the same client logs in and queries again, so an oversized answer
	// leaves nothing broken.
	client->login();
	EXPECT_TRUE(client->isLoggedIn());
	EXPECT_EQ(client->isFciActive(), std::optional<bool>(false));
}

/// A session text or token that is not one line of printable text is refused:
/// it never becomes a cookie or a header, and the secrets stay out of the log.
TEST_F(FrankaHTTPClientTest, SessionTextsAndTokensWithLineBreaksAreRefused)
{
	auto client = makeClient();
	// A session text containing CR LF would split the cookie header, so the login is refused.
	robot.setReply("POST /admin/api/login", HttpReply{200, "session\r\nX-Injected: yes"});
	client->login();
	EXPECT_FALSE(client->isLoggedIn());
	EXPECT_TRUE(anyLineStartsWith(lines(Log::Warning), "Could not log in: the robot's answer is not a session text"));

	robot.clearReply("POST /admin/api/login");
	client->login();
	ASSERT_TRUE(client->isLoggedIn());
	// The JSON escapes decode to CR LF inside the token text. The token is refused and never
	// stored, so unlockBrakes has no token to send.
	robot.setReply("POST /admin/api/control-token/request", HttpReply{200, "{\"token\":\"tok\\r\\nX-Injected: yes\",\"id\":41}"});
	EXPECT_FALSE(client->requestToken(false));
	EXPECT_FALSE(client->unlockBrakes(false)) << "no token is held";
	// No recorded request carries the header text that was smuggled into the token.
	for (const HttpRequest& request : robot.requests())
		EXPECT_FALSE(request.hasHeader("x-injected")) << request.target;

	// A refusal that echoes the secrets logs none of them.
	robot.clearReply("POST /admin/api/control-token/request");
	ASSERT_TRUE(client->requestToken(false));
	const std::string token = "token-41";
	// The refusal body contains the session text, the token and the encoded password. Each must be
	// replaced by "<redacted>" in the log.
	robot.setReply("POST /desk/api/robot/open-brakes",
		HttpReply{403,
			std::string("{\"cookie\":\"") + FakeFrankaWebInterface::sessionText + "\",\"token\":\"" + token +
				"\",\"password\":\"" + adminEncoded + "\"}"});
	EXPECT_FALSE(client->unlockBrakes(false));
	for (const std::string& secret : {std::string(FakeFrankaWebInterface::sessionText), token, adminEncoded})
		EXPECT_EQ(log->countContaining(secret), 0u) << secret;
	EXPECT_GE(log->countContaining("<redacted>"), 1u);
}

/// Requests made on a stoppable thread end soon after its stop is asked for,
/// and after finishWithin nothing outlasts the deadline.
TEST_F(FrankaHTTPClientTest, RequestsEndWhenTheirThreadStopsOrTheClientsTimeIsUp)
{
	auto client = connectedClient();
	// A 60 s delay keeps the request pending far longer than the test waits.
	robot.setReply("GET /admin/api/control-token", HttpReply{200, "{\"fciActive\":true}", std::chrono::seconds(60)});
	std::atomic<bool> answered{false};
	Threading::StoppableThread poll([&] {
		client->isFciActive();
		answered = true;
	});
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Wait up to 10 s for the request to arrive, so the stop below lands while the request is in
	// flight.
	while (robot.requests("GET /admin/api/control-token").empty() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_FALSE(robot.requests("GET /admin/api/control-token").empty());
	// Asks the thread to stop and waits for it. The pending request must return early, which sets
	// answered.
	poll.requestStop(true);
	EXPECT_TRUE(answered) << "the request was left when its thread stopped";

	// After the 100 ms allowance runs out, queries give unknown and no request is sent at all.
	client->finishWithin(std::chrono::milliseconds(100));
	EXPECT_EQ(client->isFciActive(), std::nullopt);
	robot.clearRequests();
	EXPECT_EQ(client->activeTokenId(), std::nullopt);
	EXPECT_TRUE(robot.requests().empty()) << "nothing is sent once the time is up";
}
