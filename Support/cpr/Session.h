#pragma once

#include <memory>

#include "Support/cpr/Response.h"
#include "Support/cpr/Types.h"

namespace cpr {

/// One HTTP(S) client session on a persistent libcurl handle: the settings
/// (URL, header map, body, cookies, time-out, TLS) stay in force from one
/// request to the next until they are set again, and the connection is reused
/// while the server keeps it open.
///
/// Get sends no body; Post and Delete send the body in force. A header map
/// without "Content-Type" sends none (libcurl would otherwise add a form type).
/// Answers are bounded (SetResponseLimits); a request that failed in any way
/// leaves the session usable for the next one. A request can be ended early by
/// the session's interruption, which the requesting thread asks every 10 ms.
///
/// Threads: not synchronised; one thread at a time uses a session (the owner
/// serialises). Distinct sessions may be used on distinct threads at once.
class Session
{
public:
	Session();
	~Session();
	Session(const Session&) = delete;
	Session& operator=(const Session&) = delete;

	void SetUrl(const Url& url);
	void SetHeader(const Header& header);
	void SetBody(const Body& body);
	void SetCookies(const Cookies& cookies);
	void SetTimeout(const Timeout& timeout);
	void SetVerifySsl(const VerifySsl& verify);
	void SetSslOptions(const SslOptions& options);
	void SetResponseLimits(const ResponseLimits& limits);
	void SetInterruption(Interruption interruption);

	Response Get();
	Response Post();
	Response Delete();

	/// Makes a TLS connection to the host of the URL in force, without
	/// verifying anything and without sending a request, and returns the public
	/// key the server presented and the address it answered from. Honours the
	/// time-out and the interruption; leaves the session's own connection alone.
	PublicKeyPin FetchPublicKeyPin();

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace cpr
