#include "Source/Franka/FrankaHTTPClient.h"

#include <atomic>
#include <cctype>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <crypto++/base64.h>
#include <crypto++/filters.h>
#include <crypto++/sha.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "Host/Config/GlobalSettings.h"
#include "Host/Core/Log.h"
#include "Source/Franka/FrankaWebInterfaceSettings.h"
#include "Support/cpr/cpr.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const logCategory = "FrankaHTTPClient";

/// Bodies of failed requests are logged for diagnosis; a robot answer of any
/// size must not flood the log.
constexpr size_t maxLoggedBodyLength = 1000;

using Json = nlohmann::json;

void log(int level, const std::string& text)
{
	Log::log(level, logCategory, text);
}

/// Compact, keys sorted (the default object type is ordered); text that is not
/// valid UTF-8 is replaced instead of throwing.
std::string compact(const Json& json)
{
	return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const cpr::Header& jsonHeader()
{
	static const cpr::Header header{{"Content-Type", "application/json"}};
	return header;
}

std::uint64_t unsignedAt(const Json& object, const char* key)
{
	const Json& value = object.at(key);
	if (!value.is_number_unsigned())
		throw std::runtime_error(std::string("\"") + key + "\" is not an unsigned number");
	return value.get<std::uint64_t>();
}

/// The text with every secret replaced and its length limited.
std::string redacted(std::string text, const std::vector<std::string>& secrets)
{
	for (const std::string& secret : secrets)
	{
		if (secret.empty())
			continue;
		for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
			text.replace(at, secret.size(), "<redacted>");
	}
	if (text.size() > maxLoggedBodyLength)
		text = text.substr(0, maxLoggedBodyLength) + " ... (" + std::to_string(text.size()) + " bytes)";
	return text;
}

/// Where a user finds the trust entries of the robots.
std::string settingsPlace()
{
	return "the \"Franka Web Interface\" settings (" + GlobalSettings::settingsFile().toString() + ")";
}

bool isDigits(const std::string& text)
{
	if (text.empty())
		return false;
	for (unsigned char c : text)
		if (!std::isdigit(c))
			return false;
	return true;
}

}  // namespace

struct FrankaHTTPClient::State
{
	enum class Method
	{
		Get,
		Post,
		Delete
	};

	struct Request
	{
		Method method;
		std::string path;
		cpr::Header header;
		std::string body;
	};

	explicit State(std::string address)
		: ip(std::move(address))
	{}

	std::optional<std::string> heldToken() const
	{
		std::lock_guard<std::mutex> lock(tokenMutex);
		return token;
	}
	std::optional<std::uint64_t> heldTokenId() const
	{
		std::lock_guard<std::mutex> lock(tokenMutex);
		return tokenId;
	}

	std::chrono::milliseconds currentTimeout() const
	{
		return shuttingDown ? shutdownTimeout : std::chrono::milliseconds(requestTimeoutMs.load());
	}

	/// Sends one request; the caller holds requestMutex. Status 0 when nothing
	/// was sent or no answer came.
	cpr::Response send(const Request& request, std::optional<std::chrono::milliseconds> timeout = std::nullopt)
	{
		cpr::Response response;
		try
		{
			if (!isValidAddress(ip))
			{
				log(Log::Error,
					"The robot address \"" + ip +
						"\" is not a host name or IP address with an optional port; enter it without"
						" \"https://\", user name or path, e.g. 172.16.0.2");
				response.error = {cpr::ErrorCode::InvalidUrl, "invalid robot address"};
				return response;
			}
			const std::chrono::milliseconds limit = timeout.value_or(currentTimeout());
			if (!ensureTrust(limit, response.error))
				return response;
			session.SetUrl(cpr::Url{"https://" + ip + request.path});
			session.SetHeader(request.header);
			session.SetBody(cpr::Body{request.body});
			session.SetTimeout(cpr::Timeout{limit});
			switch (request.method)
			{
				case Method::Get: response = session.Get(); break;
				case Method::Post: response = session.Post(); break;
				case Method::Delete: response = session.Delete(); break;
			}
			if (response.error.code == cpr::ErrorCode::PinnedKeyMismatch)
				reportKeyMismatch(limit);
			else if (response.error.code == cpr::ErrorCode::CertificateRejected)
			{
				log(Log::Error,
					"The certificate of the robot at " + ip + " was refused (" + response.error.message +
						"); check the CA file given for this address in " + settingsPlace());
				trustResolved = false;
			}
			else if (response.error.code == cpr::ErrorCode::TlsFailure && !caFile.empty())
			{
				log(Log::Error,
					"The CA file \"" + caFile + "\" given for the robot at " + ip + " in " + settingsPlace() +
						" could not be used (" + response.error.message + "); check that it exists and holds PEM certificates");
				trustResolved = false;
			}
			else if (response.error)
				log(Log::Debug, "No answer from " + ip + request.path + ": " + response.error.message);
		}
		catch (const std::exception& e)
		{
			log(Log::Error, std::string("Request to the robot failed: ") + e.what());
			response = cpr::Response{};
			response.error = {cpr::ErrorCode::Other, e.what()};
		}
		return response;
	}

	/// The frame of the operations that need the control token: without one
	/// nothing is sent and the result is empty; otherwise the answer to the one
	/// request made from the token.
	template <typename MakeRequest>
	std::optional<cpr::Response> sendWithToken(MakeRequest makeRequest)
	{
		const std::optional<std::string> held = heldToken();
		if (!held)
		{
			log(Log::Debug, "We have no token");
			return std::nullopt;
		}
		std::lock_guard<std::mutex> lock(requestMutex);
		return send(makeRequest(*held));
	}

	/// Sets the session's TLS checks for the robot's address: the CA file or key
	/// stored for it, or else the key the robot presents now, which is stored
	/// (pinned on first use). False, with the reason, when no check can be set.
	bool ensureTrust(std::chrono::milliseconds timeout, cpr::Error& error)
	{
		if (trustResolved)
			return true;
		std::optional<FrankaWebInterfaceSettings::RobotTrust> trust = FrankaWebInterfaceSettings::storedTrust(ip);
		if (!trust || (trust->pinnedPublicKey.empty() && trust->caFile.empty()))
		{
			cpr::PublicKeyPin presented = presentedKey(timeout);
			if (presented.pin.empty())
			{
				error = presented.error;
				log(Log::Debug, "Could not read the certificate of the robot at " + ip + ": " + presented.error.message);
				return false;
			}
			trust = FrankaWebInterfaceSettings::pinOnFirstUse(ip, presented.pin);
			if (trust->caFile.empty() && trust->pinnedPublicKey == presented.pin)
				log(Log::Info,
					"First connection to the robot at " + ip + ": its certificate key " + presented.pin +
						" is now pinned for this address in " + settingsPlace());
		}
		if (!trust->caFile.empty())
		{
			session.SetVerifySsl(cpr::VerifySsl{true});
			session.SetSslOptions({trust->caFile, trust->pinnedPublicKey});
		}
		else
		{
			// Self-signed: the chain cannot be verified, the key is checked instead.
			session.SetVerifySsl(cpr::VerifySsl{false});
			session.SetSslOptions({"", trust->pinnedPublicKey});
		}
		pinnedPublicKey = trust->pinnedPublicKey;
		caFile = trust->caFile;
		trustResolved = true;
		return true;
	}

	cpr::PublicKeyPin presentedKey(std::chrono::milliseconds timeout)
	{
		session.SetUrl(cpr::Url{"https://" + ip + "/"});
		session.SetTimeout(cpr::Timeout{timeout});
		return session.FetchPublicKeyPin();
	}

	void reportKeyMismatch(std::chrono::milliseconds timeout)
	{
		const std::string presented = presentedKey(timeout).pin;
		log(Log::Error,
			"The robot at " + ip + " presented the certificate key " + (presented.empty() ? "(unreadable)" : presented) +
				", not the key pinned for this address (" + pinnedPublicKey +
				"); nothing was sent. If the robot's certificate was replaced on purpose, remove or update"
				" the entry of " +
				ip + " in " + settingsPlace() + "; otherwise another device answers at this address.");
		// The settings are read again before the next request, so a corrected entry takes effect.
		trustResolved = false;
	}

	const std::string ip;
	cpr::Session session;
	/// Serialises the exchanges with the robot; guards session and the trust in force.
	std::mutex requestMutex;
	bool trustResolved = false;
	std::string pinnedPublicKey;
	std::string caFile;

	std::atomic<bool> loggedIn{false};
	std::atomic<bool> shuttingDown{false};
	std::atomic<std::chrono::milliseconds::rep> requestTimeoutMs{defaultRequestTimeout.count()};

	/// Guards token and tokenId; held only to copy or set them.
	mutable std::mutex tokenMutex;
	std::optional<std::string> token;
	std::optional<std::uint64_t> tokenId;
};

FrankaHTTPClient::FrankaHTTPClient(std::string ip, std::string username, std::string password)
	: m_ip(std::move(ip))
	, m_username(std::move(username))
	, m_encodedPassword(encodeUsernamePassword(m_username, password))
	, m_state(std::make_unique<State>(m_ip))
{}

FrankaHTTPClient::~FrankaHTTPClient()
{
	if (m_state->heldToken() || m_state->heldTokenId())
		releaseToken();
	if (m_state->loggedIn)
		logout();
}

bool FrankaHTTPClient::isLoggedIn() const
{
	return m_state->loggedIn && !m_state->shuttingDown;
}

std::string FrankaHTTPClient::robotUrlBase() const
{
	return "https://" + m_ip;
}

std::string FrankaHTTPClient::encodeUsernamePassword(const std::string& username, const std::string& password)
{
	const std::string text = fmt::format("{}#{}@franka", password, username);
	std::string digest;
	CryptoPP::SHA256 hash;
	CryptoPP::StringSource hashing(text, true, new CryptoPP::HashFilter(hash, new CryptoPP::StringSink(digest)));
	std::vector<unsigned> bytes(digest.begin(), digest.end());
	for (unsigned& byte : bytes)
		byte &= 0xFFu;
	const std::string list = fmt::format("{}", fmt::join(bytes, ","));
	std::string encoded;
	CryptoPP::StringSource encoding(list, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), false));
	return encoded;
}

bool FrankaHTTPClient::hasPassword(const std::string& password) const
{
	return encodeUsernamePassword(m_username, password) == m_encodedPassword;
}

void FrankaHTTPClient::setRequestTimeout(std::chrono::milliseconds timeout)
{
	m_state->requestTimeoutMs = timeout.count();
}

void FrankaHTTPClient::login()
{
	State& state = *m_state;
	if (state.loggedIn)
	{
		log(Log::Debug, "Already logged in");
		return;
	}
	state.shuttingDown = false;
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const Json body = {{"login", m_username}, {"password", m_encodedPassword}};
	const cpr::Response response = state.send({State::Method::Post, "/admin/api/login", jsonHeader(), compact(body)});
	if (response.status_code == 200)
	{
		state.session.SetCookies(cpr::Cookies{{"authorization", response.text}});
		state.loggedIn = true;
		return;
	}
	log(Log::Warning, "Could not log in");
	if (response.status_code == 0)
		log(Log::Warning, "Error code: 0. Is the robot turned on and on the same network, at the expected address?");
	else
	{
		log(Log::Warning, "Error code: \n" + std::to_string(response.status_code) + " - " + response.status_line);
		log(Log::Warning, "Error text: \n" + redacted(response.text, {m_encodedPassword}));
	}
}

void FrankaHTTPClient::logout()
{
	State& state = *m_state;
	if (!state.loggedIn)
	{
		log(Log::Debug, "Already logged out");
		return;
	}
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const cpr::Response response = state.send({State::Method::Post, "/admin/api/logout", {}, ""});
	if (response.status_code == 200)
	{
		state.session.SetCookies(cpr::Cookies{});
		state.loggedIn = false;
	}
	else
		log(Log::Debug, "Could not log out");
}

bool FrankaHTTPClient::requestToken(bool force)
{
	State& state = *m_state;
	if (!force && state.heldToken() && state.heldTokenId())
	{
		log(Log::Debug, "We already have a token");
		return true;
	}
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const Json body = {{"requestedBy", m_username}};
	const std::string path = std::string("/admin/api/control-token/request") + (force ? "?force" : "");
	const cpr::Response response = state.send({State::Method::Post, path, jsonHeader(), compact(body)});
	if (response.status_code != 200)
	{
		log(Log::Debug, "Could not request control token");
		return false;
	}
	try
	{
		const Json answer = Json::parse(response.text);
		// The token is kept even when the id turns out to be unreadable.
		std::string token = answer.at("token").get<std::string>();
		{
			std::lock_guard<std::mutex> tokenLock(state.tokenMutex);
			state.token = std::move(token);
		}
		const std::uint64_t id = unsignedAt(answer, "id");
		std::lock_guard<std::mutex> tokenLock(state.tokenMutex);
		state.tokenId = id;
		return true;
	}
	catch (const std::exception& e)
	{
		log(Log::Error, "Could not get ID of active control token, malformed response");
		log(Log::Error, e.what());
		return false;
	}
}

bool FrankaHTTPClient::releaseToken()
{
	State& state = *m_state;
	const std::optional<std::string> token = state.heldToken();
	if (!token)
	{
		log(Log::Debug, "We have no token to release");
		return true;
	}
	if (state.shuttingDown)
	{
		log(Log::Debug, "Robot is shutting down, we would hang trying to release the token");
		return true;
	}
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const Json body = {{"token", *token}};
	const cpr::Response response = state.send({State::Method::Delete, "/admin/api/control-token", jsonHeader(), compact(body)});
	if (response.status_code == 200)
	{
		std::lock_guard<std::mutex> tokenLock(state.tokenMutex);
		state.token.reset();
		state.tokenId.reset();
		return true;
	}
	log(Log::Debug, "Could not release control token");
	return false;
}

std::optional<std::uint64_t> FrankaHTTPClient::activeTokenId() const
{
	State& state = *m_state;
	if (state.shuttingDown)
		return std::nullopt;
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const cpr::Response response = state.send({State::Method::Get, "/admin/api/control-token", {}, ""});
	if (response.status_code != 200)
	{
		log(Log::Debug, "Could not get ID of active control token");
		return std::nullopt;
	}
	try
	{
		return unsignedAt(Json::parse(response.text).at("activeToken"), "id");
	}
	catch (const std::exception&)
	{
		log(Log::Debug, "Could not get ID of active control token, malformed response");
		return std::nullopt;
	}
}

std::optional<bool> FrankaHTTPClient::isThisClientActive() const
{
	const std::optional<std::uint64_t> active = activeTokenId();
	const std::optional<std::uint64_t> held = m_state->heldTokenId();
	// An unreadable active id proves nothing about ours.
	return held && active && *held == *active;
}

bool FrankaHTTPClient::activateFci()
{
	auto response = m_state->sendWithToken([](const std::string& token) {
		return State::Request{State::Method::Post, "/admin/api/control-token/fci", jsonHeader(), compact(Json{{"token", token}})};
	});
	if (!response)
		return false;
	if (response->status_code == 200)
		return true;
	log(Log::Debug, "Could not activate FCI");
	return false;
}

bool FrankaHTTPClient::deactivateFci()
{
	auto response = m_state->sendWithToken([](const std::string& token) {
		return State::Request{
			State::Method::Delete, "/admin/api/control-token/fci", jsonHeader(), compact(Json{{"token", token}})};
	});
	if (!response)
		return false;
	if (response->status_code == 200)
		return true;
	log(Log::Debug, "Could not deactivate FCI");
	return false;
}

bool FrankaHTTPClient::lockBrakes(bool force)
{
	auto response = m_state->sendWithToken([force](const std::string& token) {
		return State::Request{
			State::Method::Post, "/desk/api/robot/close-brakes", {{"X-Control-Token", token}}, compact(Json{{"force", force}})};
	});
	if (!response)
		return false;
	if (response->status_code == 200)
		return true;
	log(Log::Debug, "Could not lock the robot brakes!");
	return false;
}

bool FrankaHTTPClient::unlockBrakes(bool force)
{
	auto response = m_state->sendWithToken([force](const std::string& token) {
		return State::Request{
			State::Method::Post, "/desk/api/robot/open-brakes", {{"X-Control-Token", token}}, compact(Json{{"force", force}})};
	});
	if (!response)
		return false;
	if (response->status_code == 200)
		return true;
	log(Log::Debug, "Could not unlock the robot brakes!");
	log(Log::Debug, "Error code:\n" + std::to_string(response->status_code));
	log(Log::Debug, "Response:\n" + redacted(response->text, {m_state->heldToken().value_or(""), m_encodedPassword}));
	return false;
}

bool FrankaHTTPClient::homeGripper()
{
	auto response = m_state->sendWithToken([](const std::string& token) {
		return State::Request{State::Method::Post, "/desk/api/gripper/homing", jsonHeader(), compact(Json{{"token", token}})};
	});
	if (!response)
		return false;
	if (response->status_code == 200)
		return true;
	log(Log::Debug, "Could not home the gripper");
	return false;
}

bool FrankaHTTPClient::shutdownRobot()
{
	State& state = *m_state;
	const std::optional<std::string> token = state.heldToken();
	if (!token)
	{
		log(Log::Debug, "We have no token");
		return false;
	}
	log(Log::Info, "Shutting down robot");
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const Json body = {{"token", *token}};
	// A robot that is going down may not answer: wait only briefly.
	const cpr::Response response =
		state.send({State::Method::Post, "/admin/api/shutdown", jsonHeader(), compact(body)}, shutdownTimeout);
	state.shuttingDown = true;
	if (response.status_code == 200)
	{
		log(Log::Info, "Robot shut down");
		state.loggedIn = false;
		return true;
	}
	log(Log::Debug, "Could not shutdown the robot");
	return false;
}

std::optional<bool> FrankaHTTPClient::isFciActive() const
{
	State& state = *m_state;
	if (!state.loggedIn)
		return false;
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const cpr::Response response = state.send({State::Method::Get, "/admin/api/control-token", {}, ""});
	if (response.status_code != 200)
	{
		log(Log::Debug, "Could not get the FCI status");
		return std::nullopt;
	}
	try
	{
		return Json::parse(response.text).at("fciActive").get<bool>();
	}
	catch (const std::exception& e)
	{
		log(Log::Debug, std::string("Could not get the FCI status, malformed response: ") + e.what());
		return std::nullopt;
	}
}

std::optional<bool> FrankaHTTPClient::isLocked() const
{
	State& state = *m_state;
	if (!state.loggedIn)
		return std::nullopt;
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const cpr::Response response = state.send({State::Method::Get, "/desk/api/system/status", {}, ""});
	if (response.status_code != 200)
	{
		log(Log::Debug, "Could not get the brake status");
		return std::nullopt;
	}
	try
	{
		const Json answer = Json::parse(response.text);
		const Json& brakesOpen = answer.at("brakesOpen");
		if (!brakesOpen.is_array())
			throw std::runtime_error("\"brakesOpen\" is not an array");
		bool anyOpen = false;
		// One entry per joint; entries past the seventh are ignored.
		for (size_t joint = 0; joint < 7; ++joint)
			anyOpen = brakesOpen.at(joint).get<bool>() || anyOpen;
		return !anyOpen;
	}
	catch (const std::exception& e)
	{
		log(Log::Debug, std::string("Could not get the brake status, malformed response: ") + e.what());
		return std::nullopt;
	}
}

std::optional<bool> FrankaHTTPClient::isGripperHomed() const
{
	State& state = *m_state;
	if (!state.loggedIn)
		return std::nullopt;
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const cpr::Response response = state.send({State::Method::Get, "/admin/api/end-effector", {}, ""});
	if (response.status_code != 200)
	{
		log(Log::Debug, "Could not get robot status");
		return std::nullopt;
	}
	try
	{
		const Json answer = Json::parse(response.text);
		const Json& selection = answer.at("selection");
		if (!selection.is_string())
			throw std::runtime_error("\"selection\" is not a text");
		return selection.get<std::string>() != "ee-no-gripper";
	}
	catch (const std::exception& e)
	{
		log(Log::Debug, std::string("Could not get the end-effector status, malformed response: ") + e.what());
		return std::nullopt;
	}
}

bool FrankaHTTPClient::isValidAddress(const std::string& address)
{
	std::string port;
	if (!address.empty() && address.front() == '[')
	{
		const size_t close = address.find(']');
		if (close == std::string::npos)
			return false;
		const std::string host = address.substr(1, close - 1);
		if (host.empty() || host.find(':') == std::string::npos ||
			host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
			return false;
		const std::string rest = address.substr(close + 1);
		if (!rest.empty())
		{
			if (rest.front() != ':')
				return false;
			port = rest.substr(1);
			if (!isDigits(port))
				return false;
		}
	}
	else
	{
		const size_t colon = address.find(':');
		const std::string host = address.substr(0, colon);
		if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.' ||
			host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") != std::string::npos)
			return false;
		if (colon != std::string::npos)
		{
			port = address.substr(colon + 1);
			if (!isDigits(port))
				return false;
		}
	}
	if (!port.empty() && (port.size() > 5 || std::stoul(port) == 0 || std::stoul(port) > 65535))
		return false;
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
