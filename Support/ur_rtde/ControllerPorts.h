#pragma once

#include <cstdint>
#include <string>

namespace ur_rtde {

/// The TCP ports of a controller's interfaces this layer uses.
struct ControllerPorts
{
	uint16_t rtde = 30004;
	/// The secondary client interface, which runs URScript programs.
	uint16_t script = 30002;
	uint16_t dashboard = 29999;
};

/// The ports registered for the host, else the controller's standard ports.
ControllerPorts controllerPorts(const std::string& host);
/// Registers other ports for a host, for a controller that is not reached on the
/// standard ones (a simulator on this machine, a port forwarding). Safe from any
/// thread; interfaces read the registry when they connect.
void setControllerPorts(const std::string& host, const ControllerPorts& ports);
void clearControllerPorts(const std::string& host);

}  // namespace ur_rtde
