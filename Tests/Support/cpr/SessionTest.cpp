#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "Support/cpr/cpr.h"
#include "Tests/Support/cpr/LoopbackHttpsServer.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

namespace {

using Kestrova::Testing::HttpReply;
using Kestrova::Testing::HttpRequest;
using Kestrova::Testing::LoopbackHttpsServer;

/// A session that talks to the test server by its pinned key (its certificate
/// is self-signed).
void pinTo(cpr::Session& session, const LoopbackHttpsServer& server)
{
	session.SetVerifySsl(cpr::VerifySsl{false});
	session.SetSslOptions({"", server.publicKeyPin()});
	session.SetTimeout(cpr::Timeout{5000});
}

TEST(CprSession, SendsMethodPathHeadersBodyAndEncodedCookieAsSet)
{
	LoopbackHttpsServer server([](const HttpRequest& request) {
		return HttpReply{request.method == "GET" ? 404 : 200, "{\"seen\":\"" + request.method + "\"}"};
	});
	cpr::Session session;
	pinTo(session, server);

	session.SetUrl(cpr::Url{server.url("/admin/api/login")});
	session.SetHeader(cpr::Header{{"Content-Type", "application/json"}});
	session.SetBody(cpr::Body{"{\"a\":1}"});
	session.SetCookies(cpr::Cookies{{"authorization", "a b=c;d/é"}});
	cpr::Response post = session.Post();
	EXPECT_EQ(post.status_code, 200);
	EXPECT_EQ(post.text, "{\"seen\":\"POST\"}");
	EXPECT_EQ(post.status_line, "HTTP/1.1 200 OK");
	EXPECT_FALSE(post.error);

	// A new header map replaces the old one; body and cookies stay in force.
	session.SetUrl(cpr::Url{server.url("/admin/api/control-token")});
	session.SetHeader(cpr::Header{{"X-Control-Token", "tok"}});
	cpr::Response remove = session.Delete();
	EXPECT_EQ(remove.status_code, 200);

	session.SetHeader(cpr::Header{});
	cpr::Response get = session.Get();
	EXPECT_EQ(get.status_code, 404);
	EXPECT_EQ(get.status_line, "HTTP/1.1 404 Not Found");
	EXPECT_EQ(get.text, "{\"seen\":\"GET\"}");

	auto requests = server.requests();
	ASSERT_EQ(requests.size(), 3u);
	EXPECT_EQ(requests[0].method, "POST");
	EXPECT_EQ(requests[0].target, "/admin/api/login");
	EXPECT_EQ(requests[0].header("content-type"), "application/json");
	EXPECT_EQ(requests[0].body, "{\"a\":1}");
	EXPECT_EQ(requests[0].header("cookie"), "authorization=a%20b%3Dc%3Bd%2F%C3%A9");
	EXPECT_FALSE(requests[0].hasHeader("expect"));

	EXPECT_EQ(requests[1].method, "DELETE");
	EXPECT_EQ(requests[1].body, "{\"a\":1}");
	EXPECT_EQ(requests[1].header("x-control-token"), "tok");
	EXPECT_FALSE(requests[1].hasHeader("content-type"));
	EXPECT_EQ(requests[1].header("cookie"), requests[0].header("cookie"));

	EXPECT_EQ(requests[2].method, "GET");
	EXPECT_TRUE(requests[2].body.empty());
	EXPECT_FALSE(requests[2].hasHeader("content-type"));
	EXPECT_FALSE(requests[2].hasHeader("x-control-token"));
	// One kept-alive connection for all three.
	EXPECT_EQ(server.handshakes(), 1);
}

TEST(CprSession, NoAnswerGivesStatusZeroWithTheReason)
{
	LoopbackHttpsServer server([](const HttpRequest& request) {
		return HttpReply{200, "late", std::chrono::milliseconds(request.target == "/slow" ? 3000 : 0)};
	});
	cpr::Session session;
	pinTo(session, server);

	session.SetTimeout(cpr::Timeout{200});
	session.SetUrl(cpr::Url{server.url("/slow")});
	cpr::Response slow = session.Get();
	EXPECT_EQ(slow.status_code, 0);
	EXPECT_EQ(slow.error.code, cpr::ErrorCode::Timeout);
	EXPECT_FALSE(slow.error.message.empty());

	// The session works on after a time-out.
	session.SetTimeout(cpr::Timeout{5000});
	session.SetUrl(cpr::Url{server.url("/fast")});
	EXPECT_EQ(session.Get().status_code, 200);

	cpr::Session nobody;
	nobody.SetTimeout(cpr::Timeout{2000});
	nobody.SetUrl(cpr::Url{"https://127.0.0.1:" + std::to_string(LoopbackHttpsServer::unusedPort()) + "/"});
	cpr::Response refused = nobody.Get();
	EXPECT_EQ(refused.status_code, 0);
	EXPECT_EQ(refused.error.code, cpr::ErrorCode::ConnectionFailure);
	EXPECT_TRUE(refused.text.empty());
}

TEST(CprSession, CertificateChecks)
{
	LoopbackHttpsServer server;
	LoopbackHttpsServer impostor;
	ASSERT_NE(server.publicKeyPin(), impostor.publicKeyPin());

	cpr::Session session;
	session.SetTimeout(cpr::Timeout{5000});
	session.SetUrl(cpr::Url{server.url("/")});
	const cpr::PublicKeyPin presented = session.FetchPublicKeyPin();
	EXPECT_EQ(presented.pin, server.publicKeyPin());
	EXPECT_EQ(presented.peer, server.address());
	EXPECT_EQ(server.requests().size(), 0u) << "reading the key sends no request";

	// Verification on: the self-signed certificate is refused by the system's authorities ...
	cpr::Response unverified = session.Get();
	EXPECT_EQ(unverified.status_code, 0);
	EXPECT_EQ(unverified.error.code, cpr::ErrorCode::CertificateRejected);

	// ... and accepted from a CA file that holds it.
	Kestrova::Testing::TemporaryDirectory folder;
	const std::string caFile = (folder.path() / "robot.pem").toString();
	std::ofstream(caFile) << server.certificatePem();
	session.SetSslOptions({caFile, ""});
	EXPECT_EQ(session.Get().status_code, 200);

	// Verification off, key pinned: the right key passes, another one is refused
	// before anything is sent.
	cpr::Session pinned;
	pinned.SetTimeout(cpr::Timeout{5000});
	pinned.SetVerifySsl(cpr::VerifySsl{false});
	pinned.SetSslOptions({"", server.publicKeyPin()});
	pinned.SetUrl(cpr::Url{server.url("/")});
	EXPECT_EQ(pinned.Get().status_code, 200);
	pinned.SetUrl(cpr::Url{impostor.url("/")});
	cpr::Response mismatch = pinned.Get();
	EXPECT_EQ(mismatch.status_code, 0);
	EXPECT_EQ(mismatch.error.code, cpr::ErrorCode::PinnedKeyMismatch);
	EXPECT_TRUE(impostor.requests().empty());

	// Reading the key of a port where nothing listens fails with the reason.
	session.SetUrl(cpr::Url{"https://127.0.0.1:" + std::to_string(LoopbackHttpsServer::unusedPort()) + "/"});
	cpr::PublicKeyPin none = session.FetchPublicKeyPin();
	EXPECT_TRUE(none.pin.empty());
	EXPECT_EQ(none.error.code, cpr::ErrorCode::ConnectionFailure);
}

/// An answer beyond the session's limits ends its request without being kept;
/// the session works on.
TEST(CprSession, AnswersBeyondTheLimitsEndTheRequestAndTheSessionGoesOn)
{
	const std::string huge(64 * 1024 * 1024, 'x');
	LoopbackHttpsServer server([&huge](const HttpRequest& request) {
		if (request.target == "/huge")
			return HttpReply{200, huge};
		if (request.target == "/long-headers")
			return HttpReply{200, "small", {}, "X-Padding: " + std::string(80 * 1024, 'h') + "\r\n"};
		return HttpReply{200, "fine"};
	});
	cpr::Session session;
	pinTo(session, server);
	// Writing 64 MB takes a loaded machine a while; the test is about what is kept.
	session.SetTimeout(cpr::Timeout{60000});
	for (const char* target : {"/huge", "/long-headers"})
	{
		SCOPED_TRACE(target);
		session.SetUrl(cpr::Url{server.url(target)});
		const cpr::Response response = session.Get();
		EXPECT_EQ(response.status_code, 0);
		EXPECT_EQ(response.error.code, cpr::ErrorCode::ResponseTooLarge);
		EXPECT_NE(response.error.message.find("the request was ended"), std::string::npos) << response.error.message;
		EXPECT_TRUE(response.text.empty());

		session.SetUrl(cpr::Url{server.url("/")});
		const cpr::Response next = session.Get();
		EXPECT_EQ(next.status_code, 200);
		EXPECT_EQ(next.text, "fine");
	}
	// A smaller limit of the session's own: "fine" has four bytes.
	session.SetResponseLimits({3, 64 * 1024});
	EXPECT_EQ(session.Get().error.code, cpr::ErrorCode::ResponseTooLarge);
}

/// A header or unencoded cookie that is not one line of text is never sent.
TEST(CprSession, HeadersAndCookiesWithLineBreaksAreNeverSent)
{
	LoopbackHttpsServer server;
	cpr::Session session;
	pinTo(session, server);
	session.SetUrl(cpr::Url{server.url("/")});
	session.SetHeader(cpr::Header{{"X-Control-Token", "token\r\nX-Injected: yes"}});
	cpr::Response response = session.Get();
	EXPECT_EQ(response.error.code, cpr::ErrorCode::InvalidRequest);
	EXPECT_EQ(server.handshakes(), 0);

	session.SetHeader(cpr::Header{});
	session.SetCookies(cpr::Cookies{{{"authorization", "a\nb"}}, false});
	EXPECT_EQ(session.Get().error.code, cpr::ErrorCode::InvalidRequest);
	// Encoded, the same value is harmless text.
	session.SetCookies(cpr::Cookies{{"authorization", "a\nb"}});
	EXPECT_EQ(session.Get().status_code, 200);
	const auto requests = server.requests();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0].header("cookie"), "authorization=a%0Ab");
	EXPECT_FALSE(requests[0].hasHeader("x-injected"));
}

/// The session's interruption ends a request that waits for an answer, and the
/// session goes on.
TEST(CprSession, InterruptionEndsAWaitingRequest)
{
	LoopbackHttpsServer server([](const HttpRequest& request) {
		return HttpReply{200, "late", std::chrono::milliseconds(request.target == "/silent" ? 60000 : 0)};
	});
	cpr::Session session;
	pinTo(session, server);
	session.SetTimeout(cpr::Timeout{120000});
	std::atomic<bool> interrupt{false};
	session.SetInterruption([&] { return interrupt.load(); });
	std::thread interrupter([&] {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (server.requests().empty() && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		interrupt = true;
	});
	session.SetUrl(cpr::Url{server.url("/silent")});
	const cpr::Response response = session.Get();
	interrupter.join();
	EXPECT_EQ(response.status_code, 0);
	EXPECT_EQ(response.error.code, cpr::ErrorCode::Interrupted);

	interrupt = false;
	session.SetUrl(cpr::Url{server.url("/")});
	EXPECT_EQ(session.Get().status_code, 200);
}

}  // namespace
