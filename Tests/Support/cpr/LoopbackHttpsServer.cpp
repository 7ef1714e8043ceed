/*
 * Runs a TLS HTTP/1.1 server on the loopback interface for tests. It uses OpenSSL to make a P-256
 * key pair and a SHA-256-signed certificate, which is either self-signed or issued by a
 * TestCertificateAuthority. The constructor builds the key, certificate, public-key pin, SSL
 * context and listening socket in that order, and starts the accept thread last. serve gives each
 * accepted socket its own thread running serveConnection, which parses requests on a keep-alive
 * connection, records each one under m_mutex, calls a copy of the handler and writes the reply.
 * Every loop polls in short steps and checks m_stop, which the destructor sets before joining.
 */
#include "Tests/Support/cpr/LoopbackHttpsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace Kestrova {
namespace Testing {
namespace {

constexpr int pollIntervalMs = 50;
// A request head over 64 KiB without its blank line ends the connection, and a Content-Length is
// capped at 1 MiB.
constexpr size_t maxHeaderBytes = 64 * 1024;
constexpr size_t maxBodyBytes = 1024 * 1024;

std::string lowerCase(std::string text)
{
	// The cast through unsigned char keeps bytes above 127 valid arguments to std::tolower.
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
	return text;
}

std::string trimmed(const std::string& text)
{
	const auto first = text.find_first_not_of(" \t");
	if (first == std::string::npos)
		return {};
	// Carriage returns are cut only from the end, so a value of two spaces, json and a CR gives
	// json, and a text of blanks alone gives an empty string.
	const auto last = text.find_last_not_of(" \t\r");
	return text.substr(first, last - first + 1);
}

const char* reasonOf(int status)
{
	switch (status)
	{
		case 200: return "OK";
		case 400: return "Bad Request";
		case 401: return "Unauthorized";
		case 403: return "Forbidden";
		case 404: return "Not Found";
		case 409: return "Conflict";
		case 500: return "Internal Server Error";
		// Any code not listed gets the word Status, so 418 is answered as 418 Status.
		default: return "Status";
	}
}

void addExtension(X509* certificate, int nid, const char* value, X509* issuer = nullptr)
{
	X509V3_CTX context;
	X509V3_set_ctx_nodb(&context);
	// The issuer in the context is what keyid:always reads the authority key identifier from;
	// without one it is the certificate itself.
	X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
	X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
	if (!extension)
		throw std::runtime_error("test certificate extension");
	// X509_add_ext stores its own copy, so the local extension is freed here.
	X509_add_ext(certificate, extension, -1);
	X509_EXTENSION_free(extension);
}

/// A new certificate for the key: subject CN commonName, valid from an hour ago for a day.
X509* newCertificate(EVP_PKEY* key, const char* commonName)
{
	X509* certificate = X509_new();
	if (!certificate)
		throw std::runtime_error("test certificate");
	// The counter is shared by all calls in the process, so two certificates made in the same
	// second still get different serials.
	static long serial = 0;
	// Version field 2 means X.509 v3, which the extensions added by callers require.
	X509_set_version(certificate, 2);
	ASN1_INTEGER_set(
		X509_get_serialNumber(certificate), (static_cast<long>(::getpid()) ^ static_cast<long>(time(nullptr))) + ++serial);
	X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
	X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
	X509_set_pubkey(certificate, key);
	X509_NAME* name = X509_get_subject_name(certificate);
	X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
	// The certificate is returned unsigned and without an issuer name; the caller sets both and
	// frees it.
	return certificate;
}

std::string pemOf(X509* certificate)
{
	BIO* pem = BIO_new(BIO_s_mem());
	PEM_write_bio_X509(pem, certificate);
	char* pemData = nullptr;
	// pemData points into the BIO's buffer, so the text is copied before BIO_free.
	long pemLength = BIO_get_mem_data(pem, &pemData);
	std::string text(pemData, static_cast<size_t>(pemLength));
	BIO_free(pem);
	return text;
}

bool waitReadable(int socket, int timeoutMs)
{
	pollfd entry{socket, POLLIN, 0};
	// A timeout and a poll error both give false, while a peer hang-up counts as readable.
	return ::poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

std::string HttpRequest::header(const std::string& lowerCaseName) const
{
	auto it = headers.find(lowerCaseName);
	// An absent header and an empty value both give an empty string; hasHeader tells them apart.
	return it == headers.end() ? std::string() : it->second;
}

struct TestCertificateAuthority::Keys
{
	// Both free functions accept null, so a constructor that throws halfway still leaves a
	// destructible Keys.
	~Keys()
	{
		X509_free(certificate);
		EVP_PKEY_free(key);
	}

	EVP_PKEY* key = nullptr;
	X509* certificate = nullptr;
};

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName)
	: m_keys(std::make_unique<Keys>())
{
	m_keys->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
	if (!m_keys->key)
		throw std::runtime_error("test CA key pair");
	m_keys->certificate = newCertificate(m_keys->key, commonName.c_str());
	X509* certificate = m_keys->certificate;
	// The issuer name equals the subject because the CA certificate is signed with its own key
	// below.
	X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
	addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
	addExtension(certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
	// A server certificate's authority key identifier refers back to this subject key identifier.
	addExtension(certificate, NID_subject_key_identifier, "hash");
	if (X509_sign(certificate, m_keys->key, EVP_sha256()) <= 0)
		throw std::runtime_error("test CA certificate signature");
	m_certificatePem = pemOf(certificate);
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

std::string TestCertificateAuthority::hashedFileName() const
{
	char name[16];
	// A hash of 0x1a2b gives 00001a2b.0; eight hex digits, the dot, the digit and the NUL fit in
	// 16 bytes.
	std::snprintf(name, sizeof(name), "%08lx.0", X509_subject_name_hash(m_keys->certificate));
	return name;
}

struct LoopbackHttpsServer::Tls
{
	~Tls()
	{
		SSL_CTX_free(context);
		X509_free(certificate);
		EVP_PKEY_free(key);
	}

	EVP_PKEY* key = nullptr;
	X509* certificate = nullptr;
	SSL_CTX* context = nullptr;
};

LoopbackHttpsServer::LoopbackHttpsServer(Handler handler, const TestCertificateAuthority* issuer)
	: m_tls(std::make_unique<Tls>())
	, m_handler(std::move(handler))
{
	// A client that hangs up while the server writes must not end the test program.
	std::signal(SIGPIPE, SIG_IGN);

	m_tls->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
	if (!m_tls->key)
		throw std::runtime_error("test key pair");
	m_tls->certificate = newCertificate(m_tls->key, "127.0.0.1");
	X509* certificate = m_tls->certificate;
	// The issuer's certificate is reached through the friend declaration, and is null for a
	// self-signed server.
	X509* issuerCertificate = issuer ? issuer->m_keys->certificate : nullptr;
	X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate ? issuerCertificate : certificate));
	// An issued certificate is marked as a non-CA server certificate that points to its
	// authority's key. A self-signed one is its own issuer, so it carries the CA marks and
	// keyCertSign.
	if (issuer)
	{
		addExtension(certificate, NID_basic_constraints, "critical,CA:FALSE");
		addExtension(certificate, NID_key_usage, "critical,digitalSignature");
		addExtension(certificate, NID_ext_key_usage, "serverAuth");
		addExtension(certificate, NID_authority_key_identifier, "keyid:always", issuerCertificate);
	}
	else
	{
		addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
		addExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
	}
	// The certificate holds both the IP address and the name localhost, so it matches whichever
	// the client connects to.
	addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
	if (X509_sign(certificate, issuer ? issuer->m_keys->key : m_tls->key, EVP_sha256()) <= 0)
		throw std::runtime_error("test certificate signature");
	m_certificatePem = pemOf(certificate);

	// The pin, computed from the certificate's DER public key info.
	unsigned char* der = nullptr;
	// i2d_PUBKEY allocates der, which is freed below; it holds the DER public key info that the
	// pin hashes.
	int derLength = i2d_PUBKEY(m_tls->key, &der);
	unsigned char digest[32];
	unsigned int digestLength = 0;
	EVP_Digest(der, static_cast<size_t>(derLength), digest, &digestLength, EVP_sha256(), nullptr);
	OPENSSL_free(der);
	// A 32-byte digest encodes to 44 Base64 characters plus a NUL, well inside 64.
	unsigned char base64[64];
	int base64Length = EVP_EncodeBlock(base64, digest, static_cast<int>(digestLength));
	m_publicKeyPin = "sha256//" + std::string(reinterpret_cast<char*>(base64), static_cast<size_t>(base64Length));

	m_tls->context = SSL_CTX_new(TLS_server_method());
	if (!m_tls->context || SSL_CTX_use_certificate(m_tls->context, certificate) != 1 ||
		SSL_CTX_use_PrivateKey(m_tls->context, m_tls->key) != 1)
		throw std::runtime_error("test TLS context");

	m_listenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	int yes = 1;
	::setsockopt(m_listenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// Port 0 lets the kernel pick a free ephemeral port, and getsockname reads back which one.
	address.sin_port = 0;
	if (::bind(m_listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_listenSocket, 8) != 0)
		throw std::runtime_error("test server socket");
	socklen_t length = sizeof(address);
	::getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&address), &length);
	m_port = ntohs(address.sin_port);

	// The thread starts only after everything above has succeeded, so serve never sees a
	// half-built server and a throw leaves no thread to join.
	m_thread = std::thread([this] { serve(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
	// serve joins the connection threads before returning, so after this join no thread touches
	// the server.
	m_stop = true;
	if (m_thread.joinable())
		m_thread.join();
	// The socket is closed only after the join, because serve polls it until it stops.
	if (m_listenSocket >= 0)
		::close(m_listenSocket);
}

std::string LoopbackHttpsServer::address() const
{
	return "127.0.0.1:" + std::to_string(m_port);
}

void LoopbackHttpsServer::setHandler(Handler handler)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// Requests that have already copied the handler keep using the old one.
	m_handler = std::move(handler);
}

std::vector<HttpRequest> LoopbackHttpsServer::requests() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// A copy is taken under the lock, so callers can read it while connections keep appending.
	return m_requests;
}

void LoopbackHttpsServer::clearRequests()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_requests.clear();
}

uint16_t LoopbackHttpsServer::unusedPort()
{
	// Binding to port 0 lets the kernel assign a port, and closing the socket releases it right
	// away.
	int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
	::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
	::close(probe);
	return ntohs(address.sin_port);
}

void LoopbackHttpsServer::serve()
{
	std::vector<std::thread> connections;
	while (!m_stop)
	{
		// Waiting at most 50 ms keeps the stop flag checked even when no client connects.
		if (!waitReadable(m_listenSocket, pollIntervalMs))
			continue;
		int connection = ::accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
		if (connection < 0)
			continue;
		// Two-second receive and send timeouts bound the blocking handshake and any read or write
		// that poll does not guard.
		timeval timeout{2, 0};
		::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
		::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
		// Clients keep connections alive: each one is served on its own thread so
		// that a second client is not held up by the first one's idle connection.
		connections.emplace_back([this, connection] {
			serveConnection(connection);
			::close(connection);
		});
	}
	// Connection threads build up until the stop, and each ends once it sees m_stop or its socket
	// times out.
	for (std::thread& connection : connections)
		connection.join();
}

void LoopbackHttpsServer::serveConnection(int socket)
{
	SSL* ssl = SSL_new(m_tls->context);
	SSL_set_fd(ssl, socket);
	// A failed handshake only frees the SSL object; the calling thread closes the socket.
	if (SSL_accept(ssl) != 1)
	{
		// E.g. a client that refused the certificate.
		SSL_free(ssl);
		return;
	}
	// The count rises only after a completed handshake, so requests reusing a keep-alive
	// connection add nothing.
	++m_handshakes;

	std::string buffer;
	char chunk[4096];
	auto readMore = [&]() -> bool {
		while (!m_stop)
		{
			// Bytes already decrypted inside ssl do not make the socket readable, so SSL_pending
			// is checked first.
			if (SSL_pending(ssl) == 0 && !waitReadable(socket, pollIntervalMs))
				continue;
			// Each call appends at most one 4096-byte chunk; a close, an error, the receive
			// timeout or the stop flag gives false.
			int received = SSL_read(ssl, chunk, sizeof(chunk));
			if (received <= 0)
				return false;
			buffer.append(chunk, static_cast<size_t>(received));
			return true;
		}
		return false;
	};

	while (!m_stop)
	{
		size_t headerEnd;
		// The loop reads until the blank line that ends the head, and ends the connection without
		// an answer on a failed read or after 64 KiB without it.
		while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos)
			if (buffer.size() > maxHeaderBytes || !readMore())
			{
				SSL_free(ssl);
				return;
			}

		HttpRequest request;
		const std::string head = buffer.substr(0, headerEnd);
		size_t lineEnd = head.find("\r\n");
		const std::string requestLine = head.substr(0, lineEnd);
		const size_t firstSpace = requestLine.find(' ');
		// For example, GET /a?b HTTP/1.1 gives method GET and target /a?b.
		const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
		request.method = requestLine.substr(0, firstSpace);
		request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
		// Each following line up to the next CRLF is one header. Lines without a colon are
		// skipped, names are lower-cased, values are trimmed, and a repeated name keeps its last
		// value.
		while (lineEnd != std::string::npos)
		{
			const size_t start = lineEnd + 2;
			lineEnd = head.find("\r\n", start);
			const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
			const size_t colon = line.find(':');
			if (colon != std::string::npos)
				request.headers[lowerCase(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
		}
		size_t bodyLength = 0;
		if (request.hasHeader("content-length"))
			bodyLength = std::min<size_t>(std::stoul(request.header("content-length")), maxBodyBytes);
		// This drops the head and its four-byte blank line; what remains may already hold body
		// bytes or the next pipelined request, which the next iteration parses.
		buffer.erase(0, headerEnd + 4);
		while (buffer.size() < bodyLength)
			if (!readMore())
			{
				SSL_free(ssl);
				return;
			}
		request.body = buffer.substr(0, bodyLength);
		buffer.erase(0, bodyLength);

		// The handler is copied under the lock and run without it, so several connections can run
		// it at once and setHandler never waits on a slow handler.
		Handler handler;
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_requests.push_back(request);
			handler = m_handler;
		}
		HttpReply reply = handler ? handler(request) : HttpReply{};

		// Holding the answer back: a client that gives up closes the connection,
		// which shows as readable.
		const auto answerAt = std::chrono::steady_clock::now() + reply.delay;
		bool clientLeft = false;
		// The wait runs in 10 ms polls, and any readability, whether a close or further bytes,
		// ends it and drops the connection unanswered; a zero delay skips it.
		while (!m_stop && std::chrono::steady_clock::now() < answerAt)
			if (waitReadable(socket, 10))
			{
				clientLeft = true;
				break;
			}
		if (clientLeft || m_stop)
			break;

		// Status 404 with body {} begins HTTP/1.1 404 Not Found and sends Content-Length: 2, with
		// extraHeaders inserted as given before the blank line.
		std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
		answer += "Content-Type: application/json\r\n";
		answer += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
		answer += reply.extraHeaders;
		answer += "Connection: keep-alive\r\n\r\n";
		answer += reply.body;
		// A failed write, such as a client that left or the 2 s send timeout, ends the connection.
		if (SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) <= 0)
			break;
	}
	// The TLS close notice is sent here whether the loop ended by stop, a client leaving or a
	// failed write.
	SSL_shutdown(ssl);
	SSL_free(ssl);
}

}  // namespace Testing
}  // namespace Kestrova
