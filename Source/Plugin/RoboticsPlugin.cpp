/*
 * Builds the plug-in that the host loads. The exported C functions name the plug-in and create a
 * LegacyPluginWrapper. Its RoboticsPlugin constructor installs a console_bridge output handler
 * that forwards warnings and errors to the host log, registers the joint data component factory
 * and calls initPlugin. initPlugin adds the settings block once, then registers the path handlers
 * and the Franka and UR blueprints, and the UR blueprints carry a custom control widget. A
 * file-scope restorer records console_bridge's handler at library load and puts it back at unload
 * if the shared handler is still active.
 */
#include "Source/Plugin/RoboticsPlugin.h"

#include <memory>

#include "Host/Config/GlobalSettings.h"
#include "Host/Config/Properties.h"
#include "Host/Config/SettingsDialog.h"
#include "Host/Core/Log.h"
#include "Host/Data/DataComponentFactory.h"
#include "Source/Common/IO.h"
#include "Source/Common/JointTrajectoryDataComponent.h"
#include "Source/Franka/FrankaBlueprints.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/FrontEnd/RoboticsPluginSettings.h"
#include "Source/Panels/UniversalRobots/URCustomControlWidget.h"
#include "Source/Plugin/RoboticsAlgorithmControllerFactory.h"
#include "Source/Plugin/RoboticsAlgorithmFactory.h"
#include "Source/UniversalRobots/URBlueprints.h"

namespace Kestrova {
namespace Robotics {
namespace {

class LegacyPluginWrapper : public RoboticsPlugin
{
public:
	std::string author() const override { return "Unknown"; }
	std::string description() const override { return ""; }
	bool init() override { return initLegacyKestrovaPlugin(*this); }
};

// A function-local static gives one handler that every plug-in object shares and that outlives
// them, so the pointer handed to console_bridge stays valid when a plug-in object is destroyed.
KestrovaConsoleBridgeHandler& consoleBridgeHandler()
{
	static KestrovaConsoleBridgeHandler handler;
	return handler;
}

/// Puts console_bridge's own handler back when the library unloads, so that
/// the parsers never call into unloaded code.
class ConsoleBridgeRestorer
{
public:
	// Runs during static initialisation at library load, before any plug-in constructor can
	// install the shared handler, so m_original is the handler that was there before.
	ConsoleBridgeRestorer()
		: m_original(console_bridge::getOutputHandler())
	{}
	~ConsoleBridgeRestorer()
	{
		// Does nothing when no plug-in object ever installed the handler, or when another handler
		// has replaced it since.
		if (m_installed && console_bridge::getOutputHandler() == m_installed)
			console_bridge::useOutputHandler(m_original);
	}
	void noteInstalled(console_bridge::OutputHandler* handler) { m_installed = handler; }

private:
	console_bridge::OutputHandler* m_original;
	console_bridge::OutputHandler* m_installed = nullptr;
};

ConsoleBridgeRestorer consoleBridgeRestorer;

void registerBlueprints(std::vector<RobotBlueprint> blueprints)
{
	for (const auto& blueprint : blueprints)
	{
		RobotBlueprint copy = blueprint;
		RobotFactory::instance().registerBlueprint(std::move(copy));
	}
}

}  // namespace

RoboticsPlugin::RoboticsPlugin()
	: m_algorithmFactory(new RoboticsAlgorithmFactory())
	, m_controllerFactory(new RoboticsAlgorithmControllerFactory())
{
	KestrovaConsoleBridgeHandler& handler = consoleBridgeHandler();
	console_bridge::useOutputHandler(&handler);
	consoleBridgeRestorer.noteInstalled(&handler);
	DataComponentFactory::get().registerComponent(
		"JointPositionDataComponent", [] { return std::make_unique<JointTrajectoryDataComponent>(); });
	initPlugin();
}

RoboticsPlugin::~RoboticsPlugin() = default;

AlgorithmFactory* RoboticsPlugin::getAlgorithmFactory()
{
	return m_algorithmFactory;
}

AlgorithmControllerFactory* RoboticsPlugin::getAlgorithmControllerFactory()
{
	return m_controllerFactory;
}

// Only warnings and errors pass, and every other level returns early. The file and line that
// console_bridge passes are dropped, and the message is logged with an empty file and line -1.
void KestrovaConsoleBridgeHandler::log(const std::string& text, console_bridge::LogLevel level, const char*, int)
{
	int hostLevel = 0;
	if (level == console_bridge::CONSOLE_BRIDGE_LOG_WARN)
		hostLevel = Log::Warning;
	else if (level == console_bridge::CONSOLE_BRIDGE_LOG_ERROR)
		hostLevel = Log::Error;
	else
		return;
	const std::string category = "ROSPlugin.console_bridge";
	if (Log::globalLevel() <= hostLevel && Log::isAccepted(hostLevel, category))
		Log::log(hostLevel, category, text, "", -1);
}

void initPlugin()
{
	const std::string blockName = GlobalSettings::settingsName<RoboticsPluginSettings>();
	// The block is looked up by name, so a second plug-in object adds no second block.
	if (!SettingsDialog::m_customSettingsSchema.subProperties(blockName, false))
	{
		auto block = std::make_unique<Properties>(blockName);
		{
			// The temporary loads the stored values and writes its schema into the block. Its
			// tracking destructor stores nothing, because no parameter changed while it lived.
			RoboticsPluginSettings settings;
			settings.configuration(block.get());
		}
		SettingsDialog::addCustomSettings(std::move(block));
	}
	IO::registerDefaultPathHandlers();
	registerBlueprints(frankaBlueprints());
	// The UR support has no widgets of its own: its simulated stream's control
	// widget comes from the panels and joins its blueprint here.
	std::vector<RobotBlueprint> ur = urBlueprints();
	for (auto& blueprint : ur)
		blueprint.createCustomControlWidget = createURCustomControlWidget;
	registerBlueprints(std::move(ur));
}

}  // namespace Robotics
}  // namespace Kestrova

extern "C"
{
	const char* kestrovaPluginId()
	{
		return "Robotics";
	}

	Kestrova::KestrovaPlugin* kestrovaCreatePlugin()
	{
		return new Kestrova::Robotics::LegacyPluginWrapper();
	}

	const char* const kestrovaPluginDescriptor =
		"__KESTROVA_PLUGIN_V2_MAGIC_STRING__|hostversion=4.4.5|buildflags=GLIBCXX_DEBUG:_GLIBCXX_DEBUG|pluginversion=";
}
