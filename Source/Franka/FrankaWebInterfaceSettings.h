#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Host/Config/Configurable.h"

namespace Kestrova {
namespace Robotics {

/// Which certificate the web interface of each Franka robot must present,
/// stored in the host settings under the block
/// GlobalSettings::settingsName<FrankaWebInterfaceSettings>(), labelled "Franka
/// Web Interface": one sub-block "Robot" per robot address with the keys
/// "address", "pinnedPublicKey" ("sha256//" and the Base64 SHA-256 of the
/// certificate's public key; several may be given, separated by ';') and
/// "caFile" (a PEM file of authorities that sign the robot's certificate; when
/// given, the certificate and its host name are verified against it instead).
///
/// A robot without an entry is pinned on first use: the key it presents at the
/// first connection is stored, and from then on a robot at that address must
/// present it. No secret is stored here.
///
/// Threads: an instance is used on one thread at a time. The static operations
/// may be called from any thread; a process-wide mutex serialises their
/// load-change-store sequences.
class FrankaWebInterfaceSettings : public Configurable
{
public:
	struct RobotTrust
	{
		std::string address;
		std::string pinnedPublicKey;
		std::string caFile;
	};

	void configure(const Properties* properties) override;
	void configuration(Properties* properties) const override;

	const std::vector<RobotTrust>& robots() const { return m_robots; }
	/// The entry of that address (compared exactly), if any.
	std::optional<RobotTrust> robot(const std::string& address) const;
	/// Adds the entry or replaces the one of the same address.
	void setRobot(const RobotTrust& trust);

	/// The stored entry of that address.
	static std::optional<RobotTrust> storedTrust(const std::string& address);
	/// Stores the key for an address that has no entry with a key or CA file
	/// yet, and returns the entry in force afterwards: the stored one when
	/// another connection got there first.
	static RobotTrust pinOnFirstUse(const std::string& address, const std::string& pinnedPublicKey);
	/// Stores the entry (adding or replacing it).
	static bool storeTrust(const RobotTrust& trust);

private:
	static std::mutex& storeMutex();

	std::vector<RobotTrust> m_robots;
};

}  // namespace Robotics
}  // namespace Kestrova
