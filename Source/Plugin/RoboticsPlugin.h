#pragma once

#include <string>

#include <console_bridge/console.h>

#include "Host/Plugin/PluginBase.h"

namespace Kestrova {
namespace Robotics {

class RoboticsAlgorithmFactory;
class RoboticsAlgorithmControllerFactory;

/// The plug-in object: creates the two factories and registers the plug-in's
/// data component, settings block, path handlers and robot blueprints.
/// Constructed on the thread that loads plug-ins.
class RoboticsPlugin : public KestrovaPlugin
{
public:
	RoboticsPlugin();
	~RoboticsPlugin() override;

	AlgorithmFactory* getAlgorithmFactory() override;
	AlgorithmControllerFactory* getAlgorithmControllerFactory() override;
	std::string pluginName() const override { return "KestrovaRobotics"; }

private:
	// The host may hand the factories on; the plug-in object never destroys them.
	RoboticsAlgorithmFactory* m_algorithmFactory;
	RoboticsAlgorithmControllerFactory* m_controllerFactory;
};

/// Routes the warnings and errors of the description parsers into the host log.
class KestrovaConsoleBridgeHandler : public console_bridge::OutputHandler
{
public:
	void log(const std::string& text, console_bridge::LogLevel level, const char* filename, int line) override;
};

/// Adds the settings block, the path handlers and the robot blueprints.
void initPlugin();

}  // namespace Robotics
}  // namespace Kestrova

extern "C"
{
	__attribute__((visibility("default"))) const char* kestrovaPluginId();
	__attribute__((visibility("default"))) Kestrova::KestrovaPlugin* kestrovaCreatePlugin();
	__attribute__((visibility("default"))) extern const char* const kestrovaPluginDescriptor;
}
