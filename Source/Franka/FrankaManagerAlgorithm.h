#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"
#include "Host/Config/Properties.h"

namespace Kestrova {
namespace Robotics {

class FrankaHTTPClient;

/// Prepares a Franka Emika Panda through its web interface: log in and take the
/// control token, open and close the brakes, switch FCI, home the gripper, shut
/// the robot down. Its panel (FrankaManagerController) triggers the steps and
/// polls the state; compute() does nothing.
///
/// The password is kept in memory only: it is marked "hidden" (no clear-text
/// editor) and left out of configuration(), so no saved configuration holds it.
///
/// The web client is made by the first connect that gets past the checks and
/// reused by later ones; it is replaced when robotIp, username or password
/// changed while it is not logged in, so an edited address never reaches the
/// old robot.
///
/// Threads: the GUI thread configures the algorithm and calls every operation;
/// the panel's poll thread calls isConnected, isLocked, isFciActive and
/// isGripperHomed at the same time. Those read only the client, which is held
/// through a shared pointer guarded by the client mutex (held just to copy or
/// swap the pointer), so a client replaced by connect stays alive until the
/// poll's call on it returns. The client serialises its own requests.
class FrankaManagerAlgorithm : public Algorithm
{
public:
	FrankaManagerAlgorithm();
	FrankaManagerAlgorithm(const std::string& username, const std::string& password);
	/// Disconnects, then the client releases what it still holds; all within
	/// FrankaHTTPClient::closingTime, whatever the robot does.
	~FrankaManagerAlgorithm() override;

	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);

	/// Nothing to compute: the panel's buttons do the work.
	void compute() override;
	/// Every parameter but the password.
	void configuration(Properties* properties) const override;

	/// True when this session holds the robot's active control token afterwards.
	bool connect();
	/// Releases the token and logs out; the client stays. Always true.
	bool disconnect();
	bool isConnected() const;
	bool isLocked() const;
	bool isFciActive() const;
	bool isGripperHomed() const;
	bool lock();
	/// True when the brakes are open afterwards or were open already; false,
	/// with a message, when their state could not be read (nothing is sent then).
	bool unlock(bool force);
	bool activateFci();
	/// True when FCI is inactive afterwards or was already; false, with a
	/// message, when its state could not be read (nothing is sent then).
	bool deactivateFci();
	bool shutdown();
	bool homeGripper();

	/// The preset for a controllable Franka stream at robotIp, as the creation
	/// algorithm takes it: "streamType" 2 (Control), "robotType" "Franka Emika
	/// Panda" and the block "Stream Properties" with "ip".
	Properties controlStreamPreset() const;

	/// Whether a web client exists (made by the first connect past the checks).
	bool hasClient() const;

	Parameter<std::string> robotIp{this, "robotIp", "172.16.0.2"};
	Parameter<std::string> username{this, "username", ""};
	Parameter<std::string> password{this, "password", ""};
	Parameter<bool> forceRequestingControl{this, "forceRequestingControl", false};

private:
	std::shared_ptr<FrankaHTTPClient> client() const;
	/// The client for an action that needs one; logs and gives null without.
	std::shared_ptr<FrankaHTTPClient> clientForAction(const char* action) const;

	mutable std::mutex m_clientMutex;
	std::shared_ptr<FrankaHTTPClient> m_client;
};

}  // namespace Robotics
}  // namespace Kestrova
