/*
 * Loads the Robotics plugin and the deliberately broken libraries, and checks what the loader
 * accepts, registers and reports. The first test opens the library with dlopen directly to inspect
 * its exported symbols. The second feeds descriptor strings to PluginDescriptor::parse. The third
 * mixes good, broken and non-library files in one directory and checks that loading stays partial.
 * The last checks that the plugin's console_bridge output handler is installed on load and removed
 * on unload. Registrations are tied to the PluginLoader's lifetime, so several checks sit inside a
 * scope that ends the loader.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <console_bridge/console.h>

#include <cstring>
#include <filesystem>

#include "App/HeadlessApplication.h"
#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/Log.h"
#include "Host/Data/DataComponentFactory.h"
#include "Host/Plugin/PluginDescriptor.h"
#include "Host/Plugin/PluginLoader.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;

namespace {

const std::string pluginPath = std::string(KESTROVA_TEST_PLUGIN_DIR) + "/libKestrovaRobotics.so";

// Maps a short name such as "WrongMagic" to the built file, e.g.
// "<dir>/libBrokenWrongMagicPlugin.so", matching the names the error checks search for.
std::string brokenPlugin(const std::string& name)
{
	return std::string(KESTROVA_TEST_BROKEN_PLUGIN_DIR) + "/libBroken" + name + "Plugin.so";
}

}  // namespace

TEST(PluginLoading, ExportsExactlyTheEntryPointsAndTheDescriptor)
{
	// RTLD_LOCAL keeps the plugin's symbols out of the global namespace, so the dlsym lookups
	// below see only what this handle exports.
	void* handle = ::dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(handle, nullptr) << ::dlerror();
	auto id = reinterpret_cast<const char* (*)()>(::dlsym(handle, "kestrovaPluginId"));
	auto descriptor = static_cast<const char* const*>(::dlsym(handle, "kestrovaPluginDescriptor"));
	// All three entry points and the descriptor must be present; a missing one ends the test
	// before id() is called through a null pointer.
	ASSERT_TRUE(id && descriptor && ::dlsym(handle, "kestrovaCreatePlugin"));
	EXPECT_STREQ(id(), "Robotics");
	// Checking the length as well as the text pins the descriptor to exactly the expected
	// characters.
	EXPECT_EQ(std::strlen(*descriptor), 108u);
	EXPECT_STREQ(*descriptor,
		"__KESTROVA_PLUGIN_V2_MAGIC_STRING__|hostversion=4.4.5|buildflags=GLIBCXX_DEBUG:_GLIBCXX_DEBUG|pluginversion=");
	// Internal classes stay hidden.
	EXPECT_EQ(::dlsym(handle, "_ZN8Kestrova8Robotics10initPluginEv"), nullptr);
	::dlclose(handle);
}

TEST(PluginLoading, DescriptorChecks)
{
	struct Case
	{
		std::string text;
		bool parses;
		std::string incompatibility;
	};
	// Each case gives the text, whether parsing succeeds and the expected incompatibility against
	// host "4.4.5". An empty incompatibility means compatible. Here 4.4.9 is accepted while 3.9.0
	// is not, an unknown flag is rejected by name, and a missing host version is still parseable
	// but incompatible. A wrong magic, a field without '=' or an empty text do not parse at all.
	const std::vector<Case> cases{
		{"__KESTROVA_PLUGIN_V2_MAGIC_STRING__|hostversion=4.4.5|buildflags=GLIBCXX_DEBUG:_GLIBCXX_DEBUG|pluginversion=", true,
			""},
		{"__KESTROVA_PLUGIN_V2_MAGIC_STRING__|hostversion=4.4.9|buildflags=|pluginversion=1", true, ""},
		{"__KESTROVA_PLUGIN_V2_MAGIC_STRING__|hostversion=3.9.0|buildflags=|pluginversion=", true,
			"built for host version 3.9.0, this host is 4.4.5"},
		{"__KESTROVA_PLUGIN_V2_MAGIC_STRING__|hostversion=4.4.5|buildflags=ASAN:__asan", true, "unknown build flag 'ASAN'"},
		{"__KESTROVA_PLUGIN_V2_MAGIC_STRING__|pluginversion=", true, "the descriptor names no host version"},
		{"__KESTROVA_PLUGIN_V1__|hostversion=4.4.5", false, ""},
		{"__KESTROVA_PLUGIN_V2_MAGIC_STRING__|novalue", false, ""},
		{"", false, ""},
	};
	for (const auto& c : cases)
	{
		auto descriptor = PluginDescriptor::parse(c.text);
		ASSERT_EQ(descriptor.has_value(), c.parses) << c.text;
		// Only parsed descriptors can be asked for incompatibility; the others carry no value.
		if (descriptor)
		{
			EXPECT_EQ(descriptor->incompatibilityWith("4.4.5"), c.incompatibility) << c.text;
		}
	}
}

TEST(PluginLoading, BrokenLibrariesAreReportedAndTheOthersStillLoad)
{
	Testing::TemporaryDirectory directory;
	// Symlinks let the good and broken libraries share one directory without copying the build
	// outputs.
	for (const auto& source :
		{pluginPath, brokenPlugin("WrongMagic"), brokenPlugin("MissingSymbol"), brokenPlugin("ThrowingConstructor")})
		std::filesystem::create_symlink(
			source, std::filesystem::path(directory.path().toString()) / std::filesystem::path(source).filename());
	// A non-.so file is expected to be skipped silently: it is not among the four errors counted
	// below.
	directory.write("notes.txt", "not a library");
	// Named like a library but not ELF, so dlopen itself fails, which the loader reports as "not
	// loaded".
	directory.write("libGarbage.so", "not an ELF file");

	Log::ScopedCapture capture(Log::Warning);
	HeadlessApplication application;
	{
		PluginLoader loader(&application);
		// loadDirectory returns the number of plugins it loaded; one good library among four
		// failing ones gives 1.
		EXPECT_EQ(loader.loadDirectory(directory.path()), 1);
		ASSERT_EQ(loader.plugins().size(), 1u);
		EXPECT_EQ(loader.plugins()[0].id, "Robotics");
		ASSERT_EQ(loader.errors().size(), 4u);
		// Finds an error that names both the library file and the reason, so each broken library
		// is tied to its own failure.
		auto mentions = [&](const std::string& library, const std::string& reason) {
			for (const auto& error : loader.errors())
				if (error.find(library) != std::string::npos && error.find(reason) != std::string::npos)
					return true;
			return false;
		};
		EXPECT_TRUE(mentions("libBrokenWrongMagicPlugin.so", "magic string"));
		EXPECT_TRUE(mentions("libBrokenMissingSymbolPlugin.so", "does not export"));
		EXPECT_TRUE(mentions("libBrokenThrowingConstructorPlugin.so", "no licence for this plug-in"));
		EXPECT_TRUE(mentions("libGarbage.so", "not loaded"));

		// The fourteen algorithms, in registration order, with their titles.
		const std::vector<std::pair<std::string, std::string>> expected{
			{"Robotics.CreateRobotStream", "Robotics;Create Robot Stream"},
			{"Robotics.ManageRobotStream", "Robotics;Manage Robot Stream"},
			{"Robotics.CreateRobotTrackingStream", "Robotics;Create Robot Tracking Stream"},
			{"Robotics.RawSocketTesting", "IO;Raw Socket Testing"},
			{"Robotics.Kestrova.IO.KeyboardTrackingStream", "IO;Keyboard Tracking Stream"},
			{"Robotics.LoadRobotModel", "Robotics;Load Robot Model"},
			{"Robotics.Manage Franka", "Robotics;Manage Franka"},
			{"Robotics.HandEyeCalibration", "Robotics;Hand-eye Calibration"},
			{"Robotics.HandEyeEvaluation", "Robotics;Hand-eye Evaluation"},
			{"Robotics.RelativeCalibration", "Robotics;Relative Calibration Algorithm"},
			{"Robotics.JoystickStream", "IO;Joystick Tracking Stream"},
			{"Robotics.CreateRobotUSTrackingStream", "Robotics;Create Robot US Tracking Stream"},
			{"Robotics.RandomTrackingSequence", "Robotics;Random TrackingSequence"},
			{"Robotics.TrackingSequenceInterpolator", "Robotics;TrackingSequence Interpolator"},
		};
		std::vector<std::string> expectedLines;
		for (const auto& [id, title] : expected)
			expectedLines.push_back(id + "  " + title);
		EXPECT_EQ(listAlgorithms(), expectedLines);
		EXPECT_TRUE(DataComponentFactory::get().isRegistered("JointPositionDataComponent"));
	}
	// Once the loader is destroyed the algorithm factories and data components it registered are
	// gone again.
	EXPECT_TRUE(FactoryRegistry::get().algorithmFactories().empty());
	EXPECT_FALSE(DataComponentFactory::get().isRegistered("JointPositionDataComponent"));
}

TEST(PluginLoading, ConsoleBridgeMessagesReachTheHostLogUntilThePluginUnloads)
{
	// Kept so the test can check that unloading puts this handler back.
	console_bridge::OutputHandler* original = console_bridge::getOutputHandler();
	Log::ScopedCapture capture(Log::Debug);
	HeadlessApplication application;
	{
		PluginLoader loader(&application);
		ASSERT_TRUE(loader.load(pluginPath));
		EXPECT_NE(console_bridge::getOutputHandler(), original);
		// Raising console_bridge's level makes even info and debug messages reach the installed
		// handler, so their absence below comes from the forwarding, not from console_bridge's own
		// filter.
		console_bridge::setLogLevel(console_bridge::CONSOLE_BRIDGE_LOG_DEBUG);
		CONSOLE_BRIDGE_logWarn("joint '%s' has no limits", "j1");
		CONSOLE_BRIDGE_logError("cannot parse '%s'", "robot.urdf");
		CONSOLE_BRIDGE_logInform("parsed");
		CONSOLE_BRIDGE_logDebug("details");
		EXPECT_EQ(capture->texts(Log::Warning, "ROSPlugin.console_bridge"), std::vector<std::string>{"joint 'j1' has no limits"});
		EXPECT_EQ(capture->texts(Log::Error, "ROSPlugin.console_bridge"), std::vector<std::string>{"cannot parse 'robot.urdf'"});
		// Only warnings and errors reach the host log under this channel, although the capture
		// listens down to Debug.
		EXPECT_TRUE(capture->texts(Log::Info, "ROSPlugin.console_bridge").empty());
		EXPECT_TRUE(capture->texts(Log::Debug, "ROSPlugin.console_bridge").empty());
	}
	// RTLD_NOLOAD only asks whether the library is still mapped. If something else keeps it
	// loaded, its handler may legitimately still be installed, and the restore check is skipped.
	bool stillLoaded = ::dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
	if (!stillLoaded)
	{
		EXPECT_EQ(console_bridge::getOutputHandler(), original);
		// Logging after unload must go through the restored handler rather than code in the
		// unmapped library.
		CONSOLE_BRIDGE_logWarn("after unload");
	}
}
