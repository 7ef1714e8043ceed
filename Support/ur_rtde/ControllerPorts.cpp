/*
 * Keeps a process-wide map from host name to ports, guarded by one mutex. A host without an entry
 * gets the defaults of ControllerPorts.
 */
#include "Support/ur_rtde/ControllerPorts.h"

#include <map>
#include <mutex>

namespace ur_rtde {

namespace {

std::mutex registryMutex;

std::map<std::string, ControllerPorts>& registry()
{
	// A function-local static is built on first use, so the map exists before any caller reaches
	// it.
	static std::map<std::string, ControllerPorts> ports;
	return ports;
}

}  // namespace

ControllerPorts controllerPorts(const std::string& host)
{
	std::lock_guard<std::mutex> lock(registryMutex);
	const auto found = registry().find(host);
	// Returns a copy, so no reference into the map escapes the lock.
	return found == registry().end() ? ControllerPorts{} : found->second;
}

void setControllerPorts(const std::string& host, const ControllerPorts& ports)
{
	std::lock_guard<std::mutex> lock(registryMutex);
	registry()[host] = ports;
}

void clearControllerPorts(const std::string& host)
{
	std::lock_guard<std::mutex> lock(registryMutex);
	registry().erase(host);
}

}  // namespace ur_rtde
