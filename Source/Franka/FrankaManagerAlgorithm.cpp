/*
 * Links the panel's buttons to one shared web client for a Panda. connect checks the parameters,
 * makes or reuses the client, logs in and takes the control token. The actions and state queries
 * each copy the client pointer under the client mutex and then call the client without that lock,
 * so a copy keeps a client alive while connect swaps in a new one. The password parameter is
 * hidden and dropped from the saved configuration. The destructor caps the client's remaining
 * requests before disconnecting and dropping it.
 */
#include "Source/Franka/FrankaManagerAlgorithm.h"

#include <utility>

#include "Host/Core/Log.h"
#include "Source/Common/AlgorithmCompatibility.h"
#include "Source/Common/RobotStreamType.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Franka/FrankaHTTPClient.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const logCategory = "FrankaManagerAlgorithm";
// Name under which the password parameter is registered; configuration() removes exactly this
// entry.
const char* const passwordName = "password";

}  // namespace

FrankaManagerAlgorithm::FrankaManagerAlgorithm()
{
	// Set in the default constructor, which the credentials constructor delegates to, so every
	// instance hides the password.
	password.setAttribute("hidden", "true");
}

FrankaManagerAlgorithm::FrankaManagerAlgorithm(const std::string& username, const std::string& password)
	: FrankaManagerAlgorithm()
{
	this->username.setValue(username);
	this->password.setValue(password);
}

FrankaManagerAlgorithm::~FrankaManagerAlgorithm()
{
	// Destroyed on the GUI thread: a silent robot must not hold it for more than a moment.
	if (std::shared_ptr<FrankaHTTPClient> current = client())
		current->finishWithin(FrankaHTTPClient::closingTime);
	// Releases the token and logs out under the deadline set just above, so a silent robot costs
	// at most closingTime.
	disconnect();
	std::shared_ptr<FrankaHTTPClient> last;
	{
		std::lock_guard<std::mutex> lock(m_clientMutex);
		// Swapped out under the lock and destroyed after it, because the client's destructor talks
		// to the robot and must not hold up poll threads that are copying the pointer.
		last.swap(m_client);
	}
	// The client's destructor releases a token and logs out when still needed.
	last.reset();
}

bool FrankaManagerAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createWhenEmpty<FrankaManagerAlgorithm>(data, algorithm);
}

void FrankaManagerAlgorithm::compute()
{
	// Always reports success, since there is no per-frame work to fail.
	setStatus(Success);
}

void FrankaManagerAlgorithm::configuration(Properties* properties) const
{
	if (!properties)
		return;
	Algorithm::configuration(properties);
	// Removed after the base has filled the properties, so the base's own writing cannot put the
	// password back.
	properties->removeParam(passwordName);
}

std::shared_ptr<FrankaHTTPClient> FrankaManagerAlgorithm::client() const
{
	// Held only to copy the pointer. The caller then works with its own reference, so a concurrent
	// swap in connect cannot destroy the client under it.
	std::lock_guard<std::mutex> lock(m_clientMutex);
	return m_client;
}

bool FrankaManagerAlgorithm::hasClient() const
{
	return client() != nullptr;
}

std::shared_ptr<FrankaHTTPClient> FrankaManagerAlgorithm::clientForAction(const char* action) const
{
	std::shared_ptr<FrankaHTTPClient> current = client();
	if (!current)
		Log::log(
			Log::Warning, logCategory, std::string("Cannot ") + action + ": not connected to a robot; press \"Connect\" first");
	// Null after the warning. Every action checks for null before using the client.
	return current;
}

bool FrankaManagerAlgorithm::connect()
{
	// An already connected session is kept as it is: there is no new login and no new token
	// request.
	if (isConnected())
		return true;
	// Checked before any client exists, so empty credentials never create or replace one.
	if (username.value().empty() || password.value().empty())
	{
		Log::log(Log::Error, logCategory, "Username or password is empty, can't login");
		return false;
	}
	// An address with a scheme, user or path is refused here, before a client is built for it.
	if (!FrankaHTTPClient::isValidAddress(robotIp.value()))
	{
		Log::log(Log::Error, logCategory,
			"The robot IP address \"" + robotIp.value() +
				"\" is not a host name or IP address with an optional port; enter it without \"https://\", user"
				" name or path, e.g. 172.16.0.2");
		return false;
	}

	std::shared_ptr<FrankaHTTPClient> current = client();
	std::shared_ptr<FrankaHTTPClient> replaced;
	// A client that is not logged in holds no session worth keeping: when the
	// address or the credentials were edited it is made anew for them.
	const bool stale = current && !current->isLoggedIn() &&
		(current->address() != robotIp.value() || current->username() != username.value() ||
			!current->hasPassword(password.value()));
	if (!current || stale)
	{
		// Built outside the lock; only the pointer exchange happens under it.
		current = std::make_shared<FrankaHTTPClient>(robotIp.value(), username.value(), password.value());
		std::lock_guard<std::mutex> lock(m_clientMutex);
		replaced = std::exchange(m_client, current);
	}
	// Gives back what the old client still holds, outside the client mutex.
	replaced.reset();

	current->login();
	// login returns nothing, so success is read back from the client.
	if (!current->isLoggedIn())
	{
		Log::log(Log::Error, logCategory,
			"Login failed; check the credentials and that the robot is reachable at the given IP address " + robotIp.value());
		return false;
	}
	Log::log(Log::Info, logCategory, "Logged in, requesting control");
	// A true result alone does not mean control. With force, the robot still waits for a
	// confirmation at the robot, so whether this client is active is checked next.
	if (!current->requestToken(forceRequestingControl.value()))
	{
		Log::log(Log::Info, logCategory, "Requesting a control token failed");
		return false;
	}
	// A token state that cannot be read counts as not active.
	if (current->isThisClientActive().value_or(false))
	{
		Log::log(Log::Info, logCategory, "Requesting control succeeded");
		return true;
	}
	// Reaching this point means the token request succeeded but this session is not yet the active
	// one.
	if (forceRequestingControl.value())
		Log::log(Log::Warning, logCategory, "Overriding other session; you must press the circle button within 30 seconds");
	else
		Log::log(Log::Warning, logCategory, "Another session has control; you can try forcing the request");
	// Stays false until the robot reports this client active; a later connect then returns true
	// through isConnected.
	return false;
}

bool FrankaManagerAlgorithm::disconnect()
{
	std::shared_ptr<FrankaHTTPClient> current = client();
	if (!current)
		return true;
	if (current->isThisClientActive())
	{
		Log::log(Log::Info, logCategory, "Releasing control");
		current->releaseToken();
	}
	Log::log(Log::Info, logCategory, "Disconnecting");
	// The client stays in place after logout, so the next connect either reuses it or replaces it
	// if the fields changed.
	current->logout();
	return true;
}

bool FrankaManagerAlgorithm::isConnected() const
{
	std::shared_ptr<FrankaHTTPClient> current = client();
	// The login is checked first, so without a session the answer is false without asking about
	// the token.
	if (!current || !current->isLoggedIn())
		return false;
	return current->isThisClientActive().value_or(false);
}

bool FrankaManagerAlgorithm::isLocked() const
{
	std::shared_ptr<FrankaHTTPClient> current = client();
	// An unknown or unreadable state counts as false for the panel, as in the two queries below.
	return current && current->isLocked().value_or(false);
}

bool FrankaManagerAlgorithm::isFciActive() const
{
	std::shared_ptr<FrankaHTTPClient> current = client();
	return current && current->isFciActive().value_or(false);
}

bool FrankaManagerAlgorithm::isGripperHomed() const
{
	std::shared_ptr<FrankaHTTPClient> current = client();
	return current && current->isGripperHomed().value_or(false);
}

bool FrankaManagerAlgorithm::lock()
{
	std::shared_ptr<FrankaHTTPClient> current = clientForAction("lock the brakes");
	// Never forced from the panel.
	return current && current->lockBrakes(false);
}

bool FrankaManagerAlgorithm::unlock(bool force)
{
	std::shared_ptr<FrankaHTTPClient> current = clientForAction("unlock the brakes");
	if (!current)
		return false;
	// Read first so that open brakes need no request and an unknown state sends nothing.
	const std::optional<bool> locked = current->isLocked();
	if (!locked)
	{
		Log::log(Log::Warning, logCategory,
			"Cannot unlock the brakes: the robot's brake state could not be read (not logged in, or no answer); nothing"
			" was sent");
		return false;
	}
	// Example: locked false returns true without sending anything; locked true returns the result
	// of the unlock request.
	return !*locked || current->unlockBrakes(force);
}

bool FrankaManagerAlgorithm::activateFci()
{
	// When FCI is already active nothing is sent. An unreadable state counts as inactive here, so
	// the request is sent in that case.
	if (isFciActive())
		return true;
	std::shared_ptr<FrankaHTTPClient> current = clientForAction("activate FCI");
	return current && current->activateFci();
}

bool FrankaManagerAlgorithm::deactivateFci()
{
	std::shared_ptr<FrankaHTTPClient> current = clientForAction("deactivate FCI");
	if (!current)
		return false;
	// Not logged in, the client answers "inactive" without asking: that is not known either.
	const std::optional<bool> active = current->isLoggedIn() ? current->isFciActive() : std::nullopt;
	if (!active)
	{
		Log::log(Log::Warning, logCategory,
			"Cannot deactivate FCI: whether it is active could not be read (not logged in, or no answer); nothing was"
			" sent");
		return false;
	}
	// Example: active false returns true without a request; active true returns the deactivation's
	// result.
	return !*active || current->deactivateFci();
}

bool FrankaManagerAlgorithm::shutdown()
{
	std::shared_ptr<FrankaHTTPClient> current = clientForAction("shut the robot down");
	// After this, the client's requests use the short shutdown time-out until the next login.
	return current && current->shutdownRobot();
}

bool FrankaManagerAlgorithm::homeGripper()
{
	std::shared_ptr<FrankaHTTPClient> current = clientForAction("home the gripper");
	return current && current->homeGripper();
}

Properties FrankaManagerAlgorithm::controlStreamPreset() const
{
	Properties preset;
	preset.setParam("streamType", static_cast<int>(RobotStreamType::Control));
	preset.setParam("robotType", SupportedRobotTypes::FrankaPanda);
	Properties* stream = preset.addSubProperties("Stream Properties");
	// The address as it is currently typed; it is not validated here. Credentials are not part of
	// the stream preset.
	stream->setParam("ip", robotIp.value());
	stream->setParamAttribute("ip", "label", "Robot IP address");
	return preset;
}

}  // namespace Robotics
}  // namespace Kestrova
