#include "Support/cpr/Session.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace cpr {
namespace {

void initialiseCurlOnce()
{
	static std::once_flag once;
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
		default: return ErrorCode::Other;
	}
}

Error errorOf(CURLcode code, const char* errorBuffer)
{
	if (code == CURLE_OK)
		return {};
	std::string message = errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(code);
	return {errorCodeOf(code), message};
}

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
	static_cast<std::string*>(target)->append(data, size * count);
	return size * count;
}

size_t readHeaderLine(char* data, size_t size, size_t count, void* target)
{
	std::string line(data, size * count);
	if (line.compare(0, 5, "HTTP/") == 0)
	{
		// A later status line (after "100 Continue" or a redirect) replaces the earlier one.
		while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
			line.pop_back();
		*static_cast<std::string*>(target) = line;
	}
	return size * count;
}

/// "sha256//" and the Base64 of the SHA-256 of the certificate's DER public key info.
std::string publicKeyPinOf(X509* certificate)
{
	X509_PUBKEY* key = X509_get_X509_PUBKEY(certificate);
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
	std::vector<unsigned char> base64(4 * ((digestLength + 2) / 3) + 1);
	int written = EVP_EncodeBlock(base64.data(), digest, static_cast<int>(digestLength));
	return "sha256//" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<size_t>(written));
}

std::string publicKeyPinOfPem(const char* pem)
{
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
	Impl()
	{
		initialiseCurlOnce();
		handle = curl_easy_init();
	}
	~Impl()
	{
		if (handle)
			curl_easy_cleanup(handle);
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
		curl_easy_setopt(target, CURLOPT_PROTOCOLS_STR, "http,https");
		curl_easy_setopt(target, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.ms.count()));
		errorBuffer[0] = '\0';
		curl_easy_setopt(target, CURLOPT_ERRORBUFFER, errorBuffer);
	}

	void applyTlsOptions()
	{
		curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify.verify ? 1L : 0L);
		curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, verify.verify ? 2L : 0L);
		if (verify.verify && !ssl.caInfo.empty())
			curl_easy_setopt(handle, CURLOPT_CAINFO, ssl.caInfo.c_str());
		if (!ssl.pinnedPublicKey.empty())
			curl_easy_setopt(handle, CURLOPT_PINNEDPUBLICKEY, ssl.pinnedPublicKey.c_str());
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
			case Method::Delete: curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE"); [[fallthrough]];
			case Method::Post:
				curl_easy_setopt(handle, CURLOPT_POST, 1L);
				curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.str.size()));
				curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.str.c_str());
				break;
		}
		std::string text;
		std::string statusLine;
		curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
		curl_easy_setopt(handle, CURLOPT_WRITEDATA, &text);
		curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, readHeaderLine);
		curl_easy_setopt(handle, CURLOPT_HEADERDATA, &statusLine);

		const CURLcode code = curl_easy_perform(handle);
		response.error = errorOf(code, errorBuffer);
		if (code == CURLE_OK)
		{
			long status = 0;
			curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
			response.status_code = status;
			response.text = std::move(text);
			response.status_line = std::move(statusLine);
		}
		return response;
	}

	PublicKeyPin fetchPublicKeyPin()
	{
		PublicKeyPin result;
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
		curl_easy_setopt(probe, CURLOPT_SSL_VERIFYPEER, 0L);
		curl_easy_setopt(probe, CURLOPT_SSL_VERIFYHOST, 0L);
		const CURLcode code = curl_easy_perform(probe);
		result.error = errorOf(code, errorBuffer);
		if (code == CURLE_OK)
		{
			// The first certificate of the chain is the server's own.
			struct curl_certinfo* chain = nullptr;
			if (curl_easy_getinfo(probe, CURLINFO_CERTINFO, &chain) == CURLE_OK && chain && chain->num_of_certs > 0)
				for (curl_slist* field = chain->certinfo[0]; field; field = field->next)
					if (std::strncmp(field->data, "Cert:", 5) == 0)
						result.pin = publicKeyPinOfPem(field->data + 5);
			if (result.pin.empty())
				result.error = {
					ErrorCode::TlsFailure, "The server at " + url.str + " presented no readable certificate over TLS"};
		}
		curl_easy_cleanup(probe);
		return result;
	}

	CURL* handle = nullptr;
	curl_slist* headerList = nullptr;
	char errorBuffer[CURL_ERROR_SIZE] = {};
	Url url;
	Header header;
	Body body;
	Cookies cookies;
	Timeout timeout;
	VerifySsl verify;
	SslOptions ssl;
};

Session::Session()
	: m_impl(std::make_unique<Impl>())
{}

Session::~Session() = default;

void Session::SetUrl(const Url& url)
{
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
