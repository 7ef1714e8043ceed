/*
 * Talks to the robot's HTTPS web interface. It logs in with an encoded password, takes and
 * releases the control token, switches the FCI, opens and closes the brakes, homes the gripper,
 * shuts the robot down and reads its status. Every exchange goes through the private State, which
 * owns one session and serialises requests with requestMutex. Before the first request it resolves
 * TLS trust for the address from the settings, pinning on first use. Requests give up when the
 * calling thread stops or a finishWithin deadline passes. Token and session text sit under a
 * separate mutex, so they can be copied without waiting on a request.
 */
#include "Source/Franka/FrankaHTTPClient.h"

#include <atomic>
#include <cctype>
#include <exception>
#include <limits>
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
#include "Host/Threading/StoppableThread.h"
#include "Source/Franka/FrankaWebAnswers.h"
#include "Source/Franka/FrankaWebInterfaceSettings.h"
#include "Support/cpr/cpr.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const logCategory = "FrankaHTTPClient";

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
	// The header is built once and shared by every request that sends JSON.
	static const cpr::Header header{{"Content-Type", "application/json"}};
	return header;
}

/// Where a user finds the trust entries of the robots.
std::string settingsPlace()
{
	return "the \"Franka Web Interface\" settings (" + GlobalSettings::settingsFile().toString() + ")";
}

bool isDigits(const std::string& text)
{
	// An empty port after a colon is rejected through this check.
	if (text.empty())
		return false;
	// Iterating as unsigned char keeps std::isdigit defined for bytes above 127.
	for (unsigned char c : text)
		if (!std::isdigit(c))
			return false;
	return true;
}

}  // namespace

// The client reaches this through a pointer, so its const getters can still lock, send and update
// the session.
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
	{
		// Hands interrupted to the session as the check for aborting a transfer.
		session.SetInterruption([this] { return interrupted(); });
	}

	/// A request is given up when the thread that makes it is asked to stop (a
	/// poll thread whose panel closes) or when the client's time is up.
	bool interrupted() const
	{
		return Threading::StoppableThread::isStopRequested() || remainingTime() <= Clock::duration::zero();
	}

	using Clock = std::chrono::steady_clock;

	/// The time left before the deadline set by finishWithin; unlimited without one.
	Clock::duration remainingTime() const
	{
		const Clock::rep deadline = deadlineTicks.load();
		if (deadline == noDeadline)
			return Clock::duration::max();
		// The stored ticks are turned back into a time point of the same clock. A negative result
		// means the deadline has passed.
		return Clock::time_point(Clock::duration(deadline)) - Clock::now();
	}

	void finishWithin(std::chrono::milliseconds time)
	{
		const Clock::rep deadline = (Clock::now() + time).time_since_epoch().count();
		Clock::rep current = deadlineTicks.load();
		// Only ever earlier: a later call cannot lend the client more time.
		while (deadline < current && !deadlineTicks.compare_exchange_weak(current, deadline))
		{}
	}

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
	std::string heldSessionText() const
	{
		std::lock_guard<std::mutex> lock(tokenMutex);
		return sessionText;
	}

	std::chrono::milliseconds currentTimeout() const
	{
		// After a shutdown request, every exchange uses the short shutdown timeout instead of the
		// configured one.
		return shuttingDown ? shutdownTimeout : std::chrono::milliseconds(requestTimeoutMs.load());
	}

	/// Sends one request; the caller holds requestMutex. Status 0 when nothing
	/// was sent or no answer came.
	cpr::Response send(const Request& request, std::optional<std::chrono::milliseconds> timeout = std::nullopt)
	{
		cpr::Response response;
		try
		{
			// The address is checked before it reaches the session, because it is pasted into the
			// URL as it stands.
			if (!isValidAddress(ip))
			{
				log(Log::Error,
					"The robot address \"" + ip +
						"\" is not a host name or IP address with an optional port; enter it without"
						" \"https://\", user name or path, e.g. 172.16.0.2");
				// No request is made, so the status stays 0 and only the error tells why.
				response.error = {cpr::ErrorCode::InvalidUrl, "invalid robot address"};
				return response;
			}
			if (interrupted())
			{
				response.error = {cpr::ErrorCode::Interrupted, "the client is closing or its thread is stopping"};
				log(Log::Debug, "Not sent to " + ip + request.path + ": " + response.error.message);
				return response;
			}
			// The request's own timeout, or else the current one, is cut to the time left before
			// the deadline but never below 1 ms. For example, 5000 ms with 1200 ms left becomes
			// 1200 ms, and with 0.4 ms left it becomes 1 ms.
			std::chrono::milliseconds limit = timeout.value_or(currentTimeout());
			if (remainingTime() < limit)
				limit = std::max(
					std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(remainingTime()));
			// Trust is resolved on the first request and after any failure that clears
			// trustResolved. A failure leaves its reason in response.error.
			if (!ensureTrust(limit, response.error))
				return response;
			// URL, header, body and timeout are all set on every request, because the session
			// keeps them between requests.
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
			// Each failure below that clears trustResolved makes the next request read the trust
			// settings again.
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
			else if (response.error.code == cpr::ErrorCode::ResponseTooLarge)
				log(Log::Warning,
					"The robot at " + ip + " answered " + request.path + " with more than its web interface ever sends (" +
						response.error.message + "); the answer was dropped");
			else if (response.error)
				log(Log::Debug, "No answer from " + ip + request.path + ": " + response.error.message);
		}
		catch (const std::exception& e)
		{
			log(Log::Error, std::string("Request to the robot failed: ") + e.what());
			// Any partial answer is dropped, so callers see only the error with status 0.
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
		// The token is copied before requestMutex is taken, so tokenMutex is never held during a
		// request.
		const std::optional<std::string> held = heldToken();
		if (!held)
		{
			log(Log::Debug, "We have no token");
			return std::nullopt;
		}
		std::lock_guard<std::mutex> lock(requestMutex);
		return send(makeRequest(*held));
	}

	/// Sets the session's TLS checks for the robot: the CA file or key stored for
	/// the address as typed, or else for the robot's numeric address and port
	/// (however the address was spelt), or else the key the robot presents now,
	/// which is stored under its numeric address (pinned on first use). False,
	/// with the reason, when no check can be set.
	bool ensureTrust(std::chrono::milliseconds timeout, cpr::Error& error)
	{
		// The trust in force stays with the session until a certificate or key failure clears it.
		if (trustResolved)
			return true;
		const auto usable = [](const std::optional<FrankaWebInterfaceSettings::RobotTrust>& entry) {
			// An entry with neither a key nor a CA file counts as absent.
			return entry && (!entry->pinnedPublicKey.empty() || !entry->caFile.empty());
		};
		std::optional<FrankaWebInterfaceSettings::RobotTrust> trust = FrankaWebInterfaceSettings::storedTrust(ip);
		if (!usable(trust))
		{
			// The robot is asked for its key, and the answer also gives its numeric peer address,
			// which is used as a second settings key.
			cpr::PublicKeyPin presented = presentedKey(timeout);
			if (presented.pin.empty() || presented.peer.empty())
			{
				error = presented.error ? presented.error
										: cpr::Error{cpr::ErrorCode::TlsFailure, "the robot's address could not be read"};
				log(Log::Debug, "Could not read the certificate of the robot at " + ip + ": " + error.message);
				return false;
			}
			// An entry may already exist under the numeric address when the robot was reached by
			// another spelling before.
			trust = FrankaWebInterfaceSettings::storedTrust(presented.peer);
			if (!usable(trust))
			{
				trust = FrankaWebInterfaceSettings::pinOnFirstUse(presented.peer, presented.pin);
				// The notice is logged only when the entry now in force is the key just presented,
				// rather than an entry stored meanwhile.
				if (trust->caFile.empty() && trust->pinnedPublicKey == presented.pin)
					log(Log::Info,
						"First connection to the robot at " + ip + " (" + presented.peer + "): its certificate key " +
							presented.pin + " is now pinned for " + presented.peer + " in " + settingsPlace());
			}
			// The key-mismatch message names this address as the entry to edit.
			trustAddress = presented.peer;
		}
		else
			trustAddress = ip;
		if (!trust->caFile.empty())
		{
			// With a CA file, the chain is verified, and the stored key (possibly empty) is passed
			// along as well.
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
		// This reuses the session; send sets the URL and timeout again before any real request.
		session.SetUrl(cpr::Url{"https://" + ip + "/"});
		session.SetTimeout(cpr::Timeout{timeout});
		return session.FetchPublicKeyPin();
	}

	void reportKeyMismatch(std::chrono::milliseconds timeout)
	{
		// A second connection reads the key actually presented, so the message can show both the
		// presented and the pinned key.
		const std::string presented = presentedKey(timeout).pin;
		log(Log::Error,
			"The robot at " + ip + " presented the certificate key " + (presented.empty() ? "(unreadable)" : presented) +
				", not the key pinned for this address (" + pinnedPublicKey +
				"); nothing was sent. If the robot's certificate was replaced on purpose, remove or update"
				" the entry of " +
				trustAddress + " in " + settingsPlace() + "; otherwise another device answers at this address.");
		// The settings are read again before the next request, so a corrected entry takes effect.
		trustResolved = false;
	}

	const std::string ip;
	cpr::Session session;
	/// Serialises the exchanges with the robot; guards session and the trust in force.
	std::mutex requestMutex;
	// Guarded by requestMutex, like the session and the three trust strings below.
	bool trustResolved = false;
	/// The settings entry in force: the address as typed, or the robot's numeric address and port.
	std::string trustAddress;
	std::string pinnedPublicKey;
	std::string caFile;

	// These atomics are read by getters and the destructor without requestMutex.
	std::atomic<bool> loggedIn{false};
	std::atomic<bool> shuttingDown{false};
	std::atomic<std::chrono::milliseconds::rep> requestTimeoutMs{defaultRequestTimeout.count()};
	// The largest tick count stands for no deadline, and finishWithin can only lower it.
	static constexpr Clock::rep noDeadline = std::numeric_limits<Clock::rep>::max();
	/// Steady-clock ticks of the deadline set by finishWithin.
	std::atomic<Clock::rep> deadlineTicks{noDeadline};

	/// Guards token, tokenId and sessionText; held only to copy or set them.
	mutable std::mutex tokenMutex;
	// Token and id are stored separately, so either can be held without the other.
	std::optional<std::string> token;
	std::optional<std::uint64_t> tokenId;
	/// The login's answer, sent back as the cookie "authorization"; kept to keep it out of the log.
	std::string sessionText;
};

// Only the encoding of the password is stored here; login sends it and hasPassword compares
// against it. No request is made here.
FrankaHTTPClient::FrankaHTTPClient(std::string ip, std::string username, std::string password)
	: m_ip(std::move(ip))
	, m_username(std::move(username))
	, m_encodedPassword(encodeUsernamePassword(m_username, password))
	, m_state(std::make_unique<State>(m_ip))
{}

FrankaHTTPClient::~FrankaHTTPClient()
{
	// Whatever the robot does, destroying the client takes at most this long.
	finishWithin(closingTime);
	// A release is tried when either the token or its id is held. releaseToken itself does nothing
	// without the token string.
	if (m_state->heldToken() || m_state->heldTokenId())
		releaseToken();
	if (m_state->loggedIn)
		logout();
}

bool FrankaHTTPClient::isLoggedIn() const
{
	// This gives false once shutdownRobot has run, even though no logout took place.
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
	// Each digest byte passes through char, which may be signed, so the mask brings every value
	// back into 0–255.
	std::vector<unsigned> bytes(digest.begin(), digest.end());
	for (unsigned& byte : bytes)
		byte &= 0xFFu;
	// The bytes are written as decimal numbers joined by commas. That text, not the raw digest, is
	// Base64-encoded without line breaks.
	const std::string list = fmt::format("{}", fmt::join(bytes, ","));
	std::string encoded;
	CryptoPP::StringSource encoding(list, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), false));
	return encoded;
}

std::vector<std::string> FrankaHTTPClient::secrets() const
{
	// These are the strings that redacted removes from robot answers before they are logged.
	return {m_state->heldToken().value_or(""), m_state->heldSessionText(), m_encodedPassword};
}

bool FrankaHTTPClient::hasPassword(const std::string& password) const
{
	// The password is encoded again with the stored user name, so equal passwords give equal
	// encodings.
	return encodeUsernamePassword(m_username, password) == m_encodedPassword;
}

void FrankaHTTPClient::setRequestTimeout(std::chrono::milliseconds timeout)
{
	// The new timeout applies from the next request on, unless a shutdown has switched to the
	// shutdown timeout.
	m_state->requestTimeoutMs = timeout.count();
}

void FrankaHTTPClient::finishWithin(std::chrono::milliseconds time)
{
	m_state->finishWithin(time);
}

void FrankaHTTPClient::login()
{
	State& state = *m_state;
	if (state.loggedIn)
	{
		log(Log::Debug, "Already logged in");
		return;
	}
	// A new login clears the shutdown flag, so requests use the configured timeout again.
	state.shuttingDown = false;
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const Json body = {{"login", m_username}, {"password", m_encodedPassword}};
	const cpr::Response response = state.send({State::Method::Post, "/admin/api/login", jsonHeader(), compact(body)});
	if (response.status_code == 200)
	{
		// The session text goes back in every request's cookie: it must be a short single line.
		const FrankaWebAnswers::Read<std::string> session = FrankaWebAnswers::sessionText(response.text);
		if (!session.value)
		{
			log(Log::Warning, "Could not log in: " + session.problem + "; nothing of it is sent back");
			return;
		}
		{
			std::lock_guard<std::mutex> tokenLock(state.tokenMutex);
			// The whole answer is stored and sent as the cookie value, but only after sessionText
			// has accepted it.
			state.sessionText = response.text;
		}
		// Every later request of this session carries the cookie until logout clears it.
		state.session.SetCookies(cpr::Cookies{{"authorization", response.text}});
		state.loggedIn = true;
		return;
	}
	log(Log::Warning, "Could not log in");
	// Status 0 means no answer arrived at all, as send reports it.
	if (response.status_code == 0)
		log(Log::Warning, "Error code: 0. Is the robot turned on and on the same network, at the expected address?");
	else
	{
		log(Log::Warning,
			"Error code: \n" + std::to_string(response.status_code) + " - " +
				FrankaWebAnswers::redacted(response.status_line, secrets()));
		log(Log::Warning, "Error text: \n" + FrankaWebAnswers::redacted(response.text, secrets()));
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
		// The cookie and stored text are dropped only when the robot confirms; otherwise the
		// client stays logged in.
		state.session.SetCookies(cpr::Cookies{});
		std::lock_guard<std::mutex> tokenLock(state.tokenMutex);
		state.sessionText.clear();
		state.loggedIn = false;
	}
	else
		log(Log::Debug, "Could not log out");
}

bool FrankaHTTPClient::requestToken(bool force)
{
	State& state = *m_state;
	// A held token and id are reused unless force is set, which adds the force flag to the path. A
	// token without an id is requested again.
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
	// The token is kept even when the id turns out to be unreadable.
	const FrankaWebAnswers::TokenGrant grant = FrankaWebAnswers::tokenGrant(response.text);
	{
		std::lock_guard<std::mutex> tokenLock(state.tokenMutex);
		// Only the parts that could be read overwrite the old values, so a half-readable answer
		// can leave a new token next to an old id.
		if (grant.token)
			state.token = grant.token;
		if (grant.id)
			state.tokenId = grant.id;
	}
	if (grant.token && grant.id)
		return true;
	log(Log::Error, "Could not get ID of active control token, malformed response");
	log(Log::Error, grant.problem);
	return false;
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
	// This reports success without sending anything, and the token stays held.
	if (state.shuttingDown)
	{
		log(Log::Debug, "Robot is shutting down, we would hang trying to release the token");
		return true;
	}
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const Json body = {{"token", *token}};
	const cpr::Response response = state.send({State::Method::Delete, "/admin/api/control-token", jsonHeader(), compact(body)});
	// Token and id are dropped only on success; after a failed release both stay, so a later call
	// can try again.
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
	// Once shutting down, no request is made and the id reads as unknown.
	if (state.shuttingDown)
		return std::nullopt;
	// The status getters take requestMutex too, so a poll waits for any request in flight.
	std::lock_guard<std::mutex> lock(state.requestMutex);
	const cpr::Response response = state.send({State::Method::Get, "/admin/api/control-token", {}, ""});
	if (response.status_code != 200)
	{
		log(Log::Debug, "Could not get ID of active control token");
		return std::nullopt;
	}
	const FrankaWebAnswers::Read<std::uint64_t> active = FrankaWebAnswers::activeTokenId(response.text);
	if (!active.value)
		log(Log::Debug, "Could not get ID of active control token, malformed response");
	return active.value;
}

std::optional<bool> FrankaHTTPClient::isThisClientActive() const
{
	// Both ids must be present and equal: held 7 and active 7 give true, held 7 and active 9 give
	// false, and a missing active id gives false.
	const std::optional<std::uint64_t> active = activeTokenId();
	const std::optional<std::uint64_t> held = m_state->heldTokenId();
	// An unreadable active id proves nothing about ours.
	return held && active && *held == *active;
}

bool FrankaHTTPClient::activateFci()
{
	// sendWithToken returns nothing when no token is held, which each of these operations reports
	// as failure.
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
		// The brake endpoints take the token in a header instead of the body, and force is sent as
		// a JSON boolean.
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
	log(Log::Debug, "Response:\n" + FrankaWebAnswers::redacted(response->text, secrets()));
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
	// The flag is set whatever the answer, since a robot going down may not reply. From then on
	// requests use the shutdown timeout, token release and the active-id query are skipped, and
	// isLoggedIn reads false.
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
	// Not logged in reads as FCI off, while the other status getters give unknown.
	if (!state.loggedIn)
		return false;
	std::lock_guard<std::mutex> lock(state.requestMutex);
	// The FCI state is read from the same control-token answer that activeTokenId parses.
	const cpr::Response response = state.send({State::Method::Get, "/admin/api/control-token", {}, ""});
	if (response.status_code != 200)
	{
		log(Log::Debug, "Could not get the FCI status");
		return std::nullopt;
	}
	const FrankaWebAnswers::Read<bool> active = FrankaWebAnswers::fciActive(response.text);
	if (!active.value)
		log(Log::Debug, "Could not get the FCI status, malformed response: " + active.problem);
	return active.value;
}

std::optional<bool> FrankaHTTPClient::isLocked() const
{
	State& state = *m_state;
	if (!state.loggedIn)
		return std::nullopt;
	std::lock_guard<std::mutex> lock(state.requestMutex);
	// The brake state comes from the system status answer.
	const cpr::Response response = state.send({State::Method::Get, "/desk/api/system/status", {}, ""});
	if (response.status_code != 200)
	{
		log(Log::Debug, "Could not get the brake status");
		return std::nullopt;
	}
	const FrankaWebAnswers::Read<bool> locked = FrankaWebAnswers::brakesLocked(response.text);
	if (!locked.value)
		log(Log::Debug, "Could not get the brake status, malformed response: " + locked.problem);
	return locked.value;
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
	const FrankaWebAnswers::Read<bool> homed = FrankaWebAnswers::gripperHomed(response.text);
	if (!homed.value)
		log(Log::Debug, "Could not get the end-effector status, malformed response: " + homed.problem);
	return homed.value;
}

bool FrankaHTTPClient::isValidAddress(const std::string& address)
{
	std::string port;
	// A bracketed IPv6 literal may be followed by :port; for example, [fe80::1]:443 passes and
	// [fe80::1]443 fails.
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
		// Otherwise the first colon splits host from port. An unbracketed IPv6 address such as
		// fe80::1 therefore fails, because its port ":1" is not all digits.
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
	// A limit of five digits keeps stoul from overflowing. Port 0 and values above 65535 are
	// rejected, so 65536 fails.
	if (!port.empty() && (port.size() > 5 || std::stoul(port) == 0 || std::stoul(port) > 65535))
		return false;
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
