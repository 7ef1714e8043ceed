/*
 * Carries out HTTP requests through one reused libcurl easy handle, driven by a multi handle so
 * that a caller's interruption is polled while a transfer runs. Each request first checks its
 * headers and cookies, then resets the handle and sets every option afresh. Answer bytes go to a
 * ResponseCollector through callbacks, and libcurl codes are mapped to ErrorCode. A failed
 * transfer replaces the handle. FetchPublicKeyPin uses a separate connect-only handle without
 * verification and hashes the server certificate's public key into a pin string.
 */
#include "Support/cpr/Session.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Support/cpr/ResponseCollector.h"

namespace cpr {
namespace {

void initialiseCurlOnce()
{
	static std::once_flag once;
	// call_once runs curl_global_init once per process, however many sessions are built, and
	// before the first handle is made.
	std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ErrorCode errorCodeOf(CURLcode code)
{
	switch (code)
	{
		case CURLE_OK: return ErrorCode::Ok;
		case CURLE_URL_MALFORMAT:
		case CURLE_UNSUPPORTED_PROTOCOL: return ErrorCode::InvalidUrl;
		case CURLE_COULDNT_RESOLVE_HOST:
		case CURLE_COULDNT_CONNECT:
		case CURLE_SEND_ERROR:
		case CURLE_RECV_ERROR:
		case CURLE_GOT_NOTHING: return ErrorCode::ConnectionFailure;
		case CURLE_OPERATION_TIMEDOUT: return ErrorCode::Timeout;
		case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return ErrorCode::PinnedKeyMismatch;
		case CURLE_PEER_FAILED_VERIFICATION: return ErrorCode::CertificateRejected;
		case CURLE_SSL_CONNECT_ERROR:
		case CURLE_SSL_CACERT_BADFILE:
		case CURLE_SSL_CERTPROBLEM:
		case CURLE_SSL_CIPHER:
		case CURLE_SSL_ENGINE_NOTFOUND:
		case CURLE_SSL_ENGINE_SETFAILED:
		case CURLE_SSL_ISSUER_ERROR:
		case CURLE_SSL_CRL_BADFILE:
		case CURLE_SSL_SHUTDOWN_FAILED: return ErrorCode::TlsFailure;
		case CURLE_ABORTED_BY_CALLBACK: return ErrorCode::Interrupted;
		default: return ErrorCode::Other;
	}
}

Error errorOf(CURLcode code, const char* errorBuffer)
{
	if (code == CURLE_OK)
		return {};
	// The error buffer holds libcurl's detailed message for this transfer; when it is empty, the
	// generic text for the code is used.
	std::string message = errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(code);
	return {errorCodeOf(code), message};
}

// Called by libcurl from inside curl_easy_perform: they must not throw. A
// returned count other than the one given ends the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* collector) noexcept
{
	// size * count is the chunk length; returning 0 at a limit makes libcurl abort the transfer,
	// while the collector keeps the reason.
	return static_cast<ResponseCollector*>(collector)->addBody(data, size * count) ? size * count : 0;
}

size_t readHeaderLine(char* data, size_t size, size_t count, void* collector) noexcept
{
	return static_cast<ResponseCollector*>(collector)->addHeaderLine(data, size * count) ? size * count : 0;
}

/// A header name or value that fits on one line of text.
bool isHeaderText(const std::string& text)
{
	// A tab is allowed; CR, LF and the other control characters would break the single header
	// line.
	for (unsigned char c : text)
		if ((c < 0x20 && c != '\t') || c == 0x7F)
			return false;
	return true;
}

/// "127.0.0.1:443" or "[::1]:443".
std::string peerAddress(const char* ip, long port)
{
	const std::string host = ip ? ip : "";
	// A colon marks an IPv6 address, which needs brackets so that its colons are not read as the
	// port separator: ::1 with port 443 gives [::1]:443.
	return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

/// How long to wait in one poll before asking the interruption again, ms.
constexpr int interruptionPollMs = 10;

/// "sha256//" and the Base64 of the SHA-256 of the certificate's DER public key info.
std::string publicKeyPinOf(X509* certificate)
{
	X509_PUBKEY* key = X509_get_X509_PUBKEY(certificate);
	// i2d with a null buffer only measures the size; the second call writes the bytes and advances
	// cursor.
	int length = key ? i2d_X509_PUBKEY(key, nullptr) : -1;
	if (length <= 0)
		return {};
	std::vector<unsigned char> der(static_cast<size_t>(length));
	unsigned char* cursor = der.data();
	i2d_X509_PUBKEY(key, &cursor);
	unsigned char digest[EVP_MAX_MD_SIZE];
	unsigned int digestLength = 0;
	if (EVP_Digest(der.data(), der.size(), digest, &digestLength, EVP_sha256(), nullptr) != 1)
		return {};
	// Base64 turns each 3 bytes into 4 characters: a 32-byte SHA-256 digest needs 4 * 11 = 44
	// characters, plus one for EVP_EncodeBlock's terminating zero.
	std::vector<unsigned char> base64(4 * ((digestLength + 2) / 3) + 1);
	int written = EVP_EncodeBlock(base64.data(), digest, static_cast<int>(digestLength));
	return "sha256//" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<size_t>(written));
}

std::string publicKeyPinOfPem(const char* pem)
{
	// A length of -1 makes the memory BIO read up to pem's terminating zero.
	BIO* input = BIO_new_mem_buf(pem, -1);
	if (!input)
		return {};
	X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr);
	BIO_free(input);
	if (!certificate)
		return {};
	std::string pin = publicKeyPinOf(certificate);
	X509_free(certificate);
	return pin;
}

}  // namespace

struct Session::Impl
{
	// A null handle or multi is tolerated: perform reports the first, and run falls back to a
	// blocking transfer for the second.
	Impl()
	{
		initialiseCurlOnce();
		handle = curl_easy_init();
		multi = curl_multi_init();
	}
	~Impl()
	{
		if (handle)
			curl_easy_cleanup(handle);
		if (multi)
			curl_multi_cleanup(multi);
		curl_slist_free_all(headerList);
	}

	enum class Method
	{
		Get,
		Post,
		Delete
	};

	void applyCommonOptions(CURL* target)
	{
		curl_easy_setopt(target, CURLOPT_URL, url.str.c_str());
		curl_easy_setopt(target, CURLOPT_NOSIGNAL, 1L);
		// Any other scheme fails with CURLE_UNSUPPORTED_PROTOCOL, which errorCodeOf maps to
		// InvalidUrl.
		curl_easy_setopt(target, CURLOPT_PROTOCOLS_STR, "http,https");
		curl_easy_setopt(target, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.ms.count()));
		// Cleared before each transfer so that errorOf never reports a message left over from an
		// earlier one.
		errorBuffer[0] = '\0';
		curl_easy_setopt(target, CURLOPT_ERRORBUFFER, errorBuffer);
	}

	void applyTlsOptions()
	{
		curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify.verify ? 1L : 0L);
		// 2 is libcurl's value for checking that the certificate names the host.
		curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, verify.verify ? 2L : 0L);
		if (verify.verify && !ssl.caInfo.empty())
		{
			// The given authorities only: libcurl would otherwise also trust every
			// authority of its built-in directory.
			curl_easy_setopt(handle, CURLOPT_CAINFO, ssl.caInfo.c_str());
			curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
		}
		else if (verify.verify)
		{
			// The system's authorities, where OpenSSL looks for them.
			if (const char* file = std::getenv("SSL_CERT_FILE"))
				curl_easy_setopt(handle, CURLOPT_CAINFO, file);
			if (const char* directory = std::getenv("SSL_CERT_DIR"))
				curl_easy_setopt(handle, CURLOPT_CAPATH, directory);
		}
		if (!ssl.pinnedPublicKey.empty())
			curl_easy_setopt(handle, CURLOPT_PINNEDPUBLICKEY, ssl.pinnedPublicKey.c_str());
	}

	/// False, with the reason, when a header or cookie would not be one line of text.
	bool requestIsText(Error& error) const
	{
		// Checked before anything is set on the handle, so a refused request sends nothing.
		for (const auto& [name, value] : header)
			if (name.empty() || !isHeaderText(name) || !isHeaderText(value))
			{
				// An unprintable name is replaced in the message so that it does not carry the
				// same control characters.
				error = {ErrorCode::InvalidRequest,
					"The header \"" + (isHeaderText(name) ? name : std::string("(unprintable)")) +
						"\" holds a line break or another control character; nothing was sent"};
				return false;
			}
		for (const auto& [name, value] : cookies.values)
			if (!isHeaderText(name) || (!cookies.encode && !isHeaderText(value)))
			{
				error = {ErrorCode::InvalidRequest, "A cookie holds a line break or another control character; nothing was sent"};
				return false;
			}
		return true;
	}

	/// Runs the transfer of the easy handle, asking the interruption in between;
	/// the transfer's result.
	CURLcode run(CURL* transfer)
	{
		// Asked once before starting, so an interruption that is already set sends nothing.
		if (interruption && interruption())
			return CURLE_ABORTED_BY_CALLBACK;
		// Without a multi handle the transfer runs blocking, and the interruption is not asked
		// again.
		if (!multi || curl_multi_add_handle(multi, transfer) != CURLM_OK)
			return curl_easy_perform(transfer);
		CURLcode result = CURLE_OK;
		int running = 1;
		while (running > 0)
		{
			if (curl_multi_perform(multi, &running) != CURLM_OK)
			{
				// A multi-level failure has no easy-handle code of its own; it is reported as
				// CURLE_OUT_OF_MEMORY, which errorCodeOf maps to Other.
				result = CURLE_OUT_OF_MEMORY;
				break;
			}
			if (running == 0)
				break;
			if (interruption && interruption())
			{
				result = CURLE_ABORTED_BY_CALLBACK;
				break;
			}
			// Waits at most interruptionPollMs for socket activity, so an interruption is noticed
			// within about 10 ms.
			curl_multi_poll(multi, nullptr, 0, interruptionPollMs, nullptr);
		}
		int queued = 0;
		// The transfer's own result comes from its DONE message; an abort or multi failure already
		// set above takes precedence.
		while (CURLMsg* message = curl_multi_info_read(multi, &queued))
			if (message->msg == CURLMSG_DONE && message->easy_handle == transfer && result == CURLE_OK)
				result = message->data.result;
		curl_multi_remove_handle(multi, transfer);
		return result;
	}

	void applyHeaders()
	{
		curl_slist_free_all(headerList);
		headerList = nullptr;
		bool hasContentType = false;
		for (const auto& [name, value] : header)
		{
			hasContentType = hasContentType || strcasecmp(name.c_str(), "Content-Type") == 0;
			// "Name;" is libcurl's way of sending a header with an empty value.
			std::string line = value.empty() ? name + ";" : name + ": " + value;
			headerList = curl_slist_append(headerList, line.c_str());
		}
		// An empty "Content-Type:" removes the header libcurl would add for a POST body, and
		// "Expect:" removes the Expect header libcurl may add, so the body is sent without
		// waiting.
		if (!hasContentType)
			headerList = curl_slist_append(headerList, "Content-Type:");
		headerList = curl_slist_append(headerList, "Expect:");
		curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);
	}

	Response perform(Method method)
	{
		Response response;
		if (!handle)
		{
			response.error = {ErrorCode::Other, "The HTTP layer could not be initialised"};
			return response;
		}
		if (!requestIsText(response.error))
			return response;
		// Reset keeps the open connection and TLS session cache; every option of
		// this request is set afresh below, so nothing lingers from the last one.
		curl_easy_reset(handle);
		applyCommonOptions(handle);
		applyTlsOptions();
		applyHeaders();
		const std::string cookieHeader = cookies.headerValue();
		if (!cookieHeader.empty())
			curl_easy_setopt(handle, CURLOPT_COOKIE, cookieHeader.c_str());
		switch (method)
		{
			case Method::Get: curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L); break;
			// DELETE sends its body like a POST, with only the method name replaced.
			case Method::Delete: curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE"); [[fallthrough]];
			case Method::Post:
				curl_easy_setopt(handle, CURLOPT_POST, 1L);
				// The size is given explicitly, so a body containing zero bytes is sent in full
				// rather than cut at the first one.
				curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.str.size()));
				curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.str.c_str());
				break;
		}
		// The collector lives on the stack for this call only; the callbacks reach it through the
		// data pointers, which the next request's reset clears.
		ResponseCollector collector(limits);
		curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
		curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collector);
		curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, readHeaderLine);
		curl_easy_setopt(handle, CURLOPT_HEADERDATA, &collector);

		const CURLcode code = run(handle);
		// When a limit aborted the transfer, ResponseTooLarge is reported instead of libcurl's
		// write error.
		response.error = collector.error() ? collector.error() : errorOf(code, errorBuffer);
		// Status, body and status line are filled only on success; otherwise status_code stays 0.
		if (code == CURLE_OK)
		{
			long status = 0;
			curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
			response.status_code = status;
			response.text = collector.takeBody();
			response.status_line = collector.takeStatusLine();
		}
		else
			renewHandle();
		return response;
	}

	/// A transfer that failed may leave its handle in a state the next request
	/// must not inherit: the session goes on with a fresh one.
	void renewHandle()
	{
		if (handle)
			curl_easy_cleanup(handle);
		handle = curl_easy_init();
	}

	PublicKeyPin fetchPublicKeyPin()
	{
		PublicKeyPin result;
		// A separate handle, so the probe leaves the session's handle, options and connection
		// untouched.
		CURL* probe = curl_easy_init();
		if (!probe)
		{
			result.error = {ErrorCode::Other, "The HTTP layer could not be initialised"};
			return result;
		}
		applyCommonOptions(probe);
		// Only the handshake: the key is read, nothing is sent, nothing trusted.
		curl_easy_setopt(probe, CURLOPT_CONNECT_ONLY, 1L);
		curl_easy_setopt(probe, CURLOPT_CERTINFO, 1L);
		// Verification is off, so an untrusted or self-signed server still yields its key for
		// pinning.
		curl_easy_setopt(probe, CURLOPT_SSL_VERIFYPEER, 0L);
		curl_easy_setopt(probe, CURLOPT_SSL_VERIFYHOST, 0L);
		const CURLcode code = run(probe);
		result.error = errorOf(code, errorBuffer);
		if (code == CURLE_OK)
		{
			char* ip = nullptr;
			long port = 0;
			// The peer address is optional; if it cannot be read, peer stays empty and no error is
			// raised.
			if (curl_easy_getinfo(probe, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK &&
				curl_easy_getinfo(probe, CURLINFO_PRIMARY_PORT, &port) == CURLE_OK && ip && *ip)
				result.peer = peerAddress(ip, port);
			// The first certificate of the chain is the server's own.
			struct curl_certinfo* chain = nullptr;
			if (curl_easy_getinfo(probe, CURLINFO_CERTINFO, &chain) == CURLE_OK && chain && chain->num_of_certs > 0)
				for (curl_slist* field = chain->certinfo[0]; field; field = field->next)
					if (std::strncmp(field->data, "Cert:", 5) == 0)
						result.pin = publicKeyPinOfPem(field->data + 5);
			// A connection that succeeded without a parsable certificate, such as one to a plain
			// http URL, is reported as TlsFailure.
			if (result.pin.empty())
				result.error = {
					ErrorCode::TlsFailure, "The server at " + url.str + " presented no readable certificate over TLS"};
		}
		curl_easy_cleanup(probe);
		return result;
	}

	CURL* handle = nullptr;
	/// Drives each transfer, so that the interruption is asked while it runs.
	CURLM* multi = nullptr;
	curl_slist* headerList = nullptr;
	// Filled by libcurl for whichever handle applyCommonOptions last set it on; requests and
	// probes share it.
	char errorBuffer[CURL_ERROR_SIZE] = {};
	Url url;
	Header header;
	Body body;
	Cookies cookies;
	Timeout timeout;
	VerifySsl verify;
	SslOptions ssl;
	ResponseLimits limits;
	// Called between polls of a transfer; returning true aborts the transfer as Interrupted.
	Interruption interruption;
};

Session::Session()
	: m_impl(std::make_unique<Impl>())
{}

Session::~Session() = default;

void Session::SetUrl(const Url& url)
{
	// The setters only store values; they reach libcurl when the next request is performed.
	m_impl->url = url;
}

void Session::SetHeader(const Header& header)
{
	m_impl->header = header;
}

void Session::SetBody(const Body& body)
{
	m_impl->body = body;
}

void Session::SetCookies(const Cookies& cookies)
{
	m_impl->cookies = cookies;
}

void Session::SetTimeout(const Timeout& timeout)
{
	m_impl->timeout = timeout;
}

void Session::SetVerifySsl(const VerifySsl& verify)
{
	m_impl->verify = verify;
}

void Session::SetSslOptions(const SslOptions& options)
{
	m_impl->ssl = options;
}

void Session::SetResponseLimits(const ResponseLimits& limits)
{
	m_impl->limits = limits;
}

void Session::SetInterruption(Interruption interruption)
{
	m_impl->interruption = std::move(interruption);
}

Response Session::Get()
{
	return m_impl->perform(Impl::Method::Get);
}

Response Session::Post()
{
	return m_impl->perform(Impl::Method::Post);
}

Response Session::Delete()
{
	return m_impl->perform(Impl::Method::Delete);
}

PublicKeyPin Session::FetchPublicKeyPin()
{
	return m_impl->fetchPublicKeyPin();
}

}  // namespace cpr
