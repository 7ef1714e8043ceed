#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kestrova {
namespace Testing {

/// One request as the server read it off the wire.
struct HttpRequest
{
	std::string method;
	/// Path and query, as sent ("/admin/api/control-token/request?force").
	std::string target;
	/// Header names in lower case; the last value of a repeated name.
	std::map<std::string, std::string> headers;
	std::string body;

	bool hasHeader(const std::string& lowerCaseName) const { return headers.count(lowerCaseName) > 0; }
	std::string header(const std::string& lowerCaseName) const;
};

/// What the server answers; delay holds the answer back (the connection is
/// dropped when the client gives up meanwhile); extraHeaders are header lines
/// added to the answer as they stand (each ending in "\r\n").
struct HttpReply
{
	int status = 200;
	std::string body;
	std::chrono::milliseconds delay{0};
	std::string extraHeaders{};
};

/// A certificate authority for tests: a key pair and a self-signed CA certificate.
class TestCertificateAuthority
{
public:
	explicit TestCertificateAuthority(const std::string& commonName);
	~TestCertificateAuthority();
	TestCertificateAuthority(const TestCertificateAuthority&) = delete;
	TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

	const std::string& certificatePem() const { return m_certificatePem; }
	/// The name OpenSSL looks the certificate up by in a CA directory ("<subject hash>.0").
	std::string hashedFileName() const;

private:
	friend class LoopbackHttpsServer;
	struct Keys;
	std::unique_ptr<Keys> m_keys;
	std::string m_certificatePem;
};

/// An HTTPS/1.1 server on 127.0.0.1 (an ephemeral port) for tests, on OpenSSL.
/// It makes its own key pair and a certificate (CN and subject alternative
/// names 127.0.0.1 and localhost), self-signed or issued by a given test
/// authority, when constructed, serves one
/// connection per thread with keep-alive, records every request and answers
/// through the handler (200 with an empty body when there is none).
///
/// Threads: one server thread accepts, and one thread per connection serves;
/// their loops wake at least every 50 ms to check the stop flag, and socket
/// reads and writes time out after 2 s. The destructor stops and joins them.
/// The handler may run on several connection threads at once. Every member is
/// callable from any thread; the mutex guards the handler and the request list.
class LoopbackHttpsServer
{
public:
	using Handler = std::function<HttpReply(const HttpRequest&)>;

	explicit LoopbackHttpsServer(Handler handler = {}, const TestCertificateAuthority* issuer = nullptr);
	~LoopbackHttpsServer();
	LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
	LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

	uint16_t port() const { return m_port; }
	/// "127.0.0.1:<port>".
	std::string address() const;
	std::string url(const std::string& path) const { return "https://" + address() + path; }

	/// The certificate in PEM form, e.g. to be written to a CA file.
	const std::string& certificatePem() const { return m_certificatePem; }
	/// "sha256//" and the Base64 SHA-256 of the certificate's DER public key info.
	const std::string& publicKeyPin() const { return m_publicKeyPin; }

	void setHandler(Handler handler);
	std::vector<HttpRequest> requests() const;
	void clearRequests();
	/// TLS connections that completed their handshake so far.
	int handshakes() const { return m_handshakes; }

	/// A loopback port on which nothing listens (bound once, then released).
	static uint16_t unusedPort();

private:
	struct Tls;

	void serve();
	void serveConnection(int socket);

	std::unique_ptr<Tls> m_tls;
	std::string m_certificatePem;
	std::string m_publicKeyPin;
	int m_listenSocket = -1;
	uint16_t m_port = 0;

	mutable std::mutex m_mutex;
	Handler m_handler;
	std::vector<HttpRequest> m_requests;
	std::atomic<int> m_handshakes{0};

	std::atomic<bool> m_stop{false};
	std::thread m_thread;
};

}  // namespace Testing
}  // namespace Kestrova
