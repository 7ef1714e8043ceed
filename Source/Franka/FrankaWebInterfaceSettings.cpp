/*
 * Keeps per-robot trust entries in a Configurable that reads and writes "Robot" sub-blocks, and
 * offers static load-change-store operations on the global settings store. Each static call loads
 * a fresh instance under one process-wide mutex, so concurrent pins for the same address cannot
 * both write.
 */
#include "Source/Franka/FrankaWebInterfaceSettings.h"

#include "Host/Config/GlobalSettings.h"
#include "Host/Config/Properties.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const robotBlock = "Robot";

std::string settingsName()
{
	return GlobalSettings::settingsName<FrankaWebInterfaceSettings>();
}

}  // namespace

void FrankaWebInterfaceSettings::configure(const Properties* properties)
{
	Configurable::configure(properties);
	if (!properties)
		return;
	// Entries are only cleared when a block is given, so a null configuration keeps them.
	m_robots.clear();
	for (const Properties* block : properties->allSubProperties())
	{
		if (block->name() != robotBlock)
			continue;
		RobotTrust trust;
		block->param("address", trust.address);
		block->param("pinnedPublicKey", trust.pinnedPublicKey);
		block->param("caFile", trust.caFile);
		// Blocks without an address are dropped; a later block with an address already seen
		// replaces the earlier one.
		if (!trust.address.empty())
			setRobot(trust);
	}
}

void FrankaWebInterfaceSettings::configuration(Properties* properties) const
{
	Configurable::configuration(properties);
	if (!properties)
		return;
	properties->setAttribute("label", "Franka Web Interface");
	for (const RobotTrust& trust : m_robots)
	{
		// One sub-block per entry, in m_robots order.
		Properties* block = properties->addSubProperties(robotBlock);
		block->setParam("address", trust.address);
		block->setParam("pinnedPublicKey", trust.pinnedPublicKey);
		block->setParam("caFile", trust.caFile);
	}
}

std::optional<FrankaWebInterfaceSettings::RobotTrust> FrankaWebInterfaceSettings::robot(const std::string& address) const
{
	for (const RobotTrust& trust : m_robots)
		if (trust.address == address)
			return trust;
	return std::nullopt;
}

void FrankaWebInterfaceSettings::setRobot(const RobotTrust& trust)
{
	// A linear search by exact address keeps the addresses unique within m_robots.
	for (RobotTrust& existing : m_robots)
		if (existing.address == trust.address)
		{
			existing = trust;
			return;
		}
	m_robots.push_back(trust);
}

std::mutex& FrankaWebInterfaceSettings::storeMutex()
{
	// A function-local static, constructed on first use in a thread-safe way.
	static std::mutex mutex;
	return mutex;
}

std::optional<FrankaWebInterfaceSettings::RobotTrust> FrankaWebInterfaceSettings::storedTrust(const std::string& address)
{
	std::lock_guard<std::mutex> lock(storeMutex());
	FrankaWebInterfaceSettings settings;
	// Loads from the store on every call; nothing is cached between calls.
	GlobalSettings::load(settingsName(), settings);
	return settings.robot(address);
}

FrankaWebInterfaceSettings::RobotTrust FrankaWebInterfaceSettings::pinOnFirstUse(
	const std::string& address, const std::string& pinnedPublicKey)
{
	std::lock_guard<std::mutex> lock(storeMutex());
	FrankaWebInterfaceSettings settings;
	GlobalSettings::load(settingsName(), settings);
	// An entry with neither a key nor a CA file is treated as absent and overwritten with the new
	// key.
	if (auto existing = settings.robot(address); existing && (!existing->pinnedPublicKey.empty() || !existing->caFile.empty()))
		return *existing;
	RobotTrust trust{address, pinnedPublicKey, ""};
	settings.setRobot(trust);
	GlobalSettings::store(settingsName(), settings);
	return trust;
}

bool FrankaWebInterfaceSettings::storeTrust(const RobotTrust& trust)
{
	std::lock_guard<std::mutex> lock(storeMutex());
	FrankaWebInterfaceSettings settings;
	GlobalSettings::load(settingsName(), settings);
	settings.setRobot(trust);
	return GlobalSettings::store(settingsName(), settings);
}

}  // namespace Robotics
}  // namespace Kestrova
