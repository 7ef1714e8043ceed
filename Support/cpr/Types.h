#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace cpr {

/// The whole URL of a request ("https://host/path?query").
struct Url
{
	Url() = default;
	Url(std::string url)
		: str(std::move(url))
	{}
	Url(const char* url)
		: str(url)
	{}

	std::string str;
};

/// Request headers by name. Setting a header map replaces the previous one. A
/// name or value holding a control character (CR, LF, ...) is never sent: the
/// request ends with ErrorCode::InvalidRequest.
using Header = std::map<std::string, std::string>;

/// The request body as sent (already serialised).
struct Body
{
	Body() = default;
	Body(std::string body)
		: str(std::move(body))
	{}
	Body(const char* body)
		: str(body)
	{}

	std::string str;
};

/// Cookies sent with every request of a session, by name. With encode on (the
/// default) each value goes on the wire URL-encoded.
struct Cookies
{
	Cookies(bool encode = true)
		: encode(encode)
	{}
	Cookies(std::initializer_list<std::pair<const std::string, std::string>> values, bool encode = true)
		: values(values)
		, encode(encode)
	{}

	bool empty() const { return values.empty(); }
	/// The value of the Cookie header: "name=value; name2=value2".
	std::string headerValue() const;

	std::map<std::string, std::string> values;
	bool encode = true;
};

/// The longest time a whole request may take; zero means no limit.
struct Timeout
{
	Timeout(long milliseconds = 0)
		: ms(milliseconds)
	{}
	Timeout(std::chrono::milliseconds duration)
		: ms(duration)
	{}

	std::chrono::milliseconds ms;
};

/// Whether the server's certificate chain and host name are verified against
/// the trusted certificate authorities (on by default).
struct VerifySsl
{
	VerifySsl(bool verify = true)
		: verify(verify)
	{}
	explicit operator bool() const { return verify; }

	bool verify;
};

/// Further TLS settings of a session.
struct SslOptions
{
	/// A PEM file of certificate authorities that, while VerifySsl is on, is the
	/// only trust: the system's authorities are not consulted then. Empty: the
	/// system's authorities (SSL_CERT_FILE and SSL_CERT_DIR when set, as for
	/// OpenSSL, else libcurl's built-in bundle and directory).
	std::string caInfo;
	/// Public keys the server must present, as "sha256//<base64>" (several
	/// separated by ';'). Checked whether VerifySsl is on or off; empty: no pin.
	std::string pinnedPublicKey;
};

/// The largest answer a session takes: a longer body or header section ends
/// the request with ErrorCode::ResponseTooLarge, keeping memory bounded.
struct ResponseLimits
{
	std::size_t bodyBytes = 256 * 1024;
	std::size_t headerBytes = 64 * 1024;
};

/// Asked on the requesting thread every few milliseconds while a request runs
/// (and before it starts): true ends the request with ErrorCode::Interrupted.
using Interruption = std::function<bool()>;

/// Why a request got no HTTP answer.
enum class ErrorCode
{
	Ok,
	InvalidUrl,
	/// A header or cookie that is not a single line of text; nothing was sent.
	InvalidRequest,
	ConnectionFailure,
	Timeout,
	/// The server's public key is not the pinned one.
	PinnedKeyMismatch,
	/// The server's certificate failed verification (chain or host name).
	CertificateRejected,
	/// Any other TLS failure, e.g. an unreadable CA file or a failed handshake.
	TlsFailure,
	/// The answer's body or headers were larger than the session's limits.
	ResponseTooLarge,
	/// The session's interruption asked to end the request.
	Interrupted,
	Other
};

struct Error
{
	ErrorCode code = ErrorCode::Ok;
	/// The transport's own description, empty when there was no error.
	std::string message;

	explicit operator bool() const { return code != ErrorCode::Ok; }
};

/// A server's public key in pinning form ("sha256//<base64 of the SHA-256 of
/// its DER SubjectPublicKeyInfo>") and the address it answered from, numeric
/// with its port ("127.0.0.1:443", "[::1]:8443"); or the error that kept them
/// from being read.
struct PublicKeyPin
{
	std::string pin;
	std::string peer;
	Error error;
};

}  // namespace cpr
