#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "App/HeadlessApplication.h"
#ifdef KESTROVA_HAS_GUI
#include "App/GuiApplication.h"
#endif
#include "Host/Core/Log.h"
#include "Host/Plugin/PluginLoader.h"
#include "Host/Threading/MainThreadQueue.h"

using namespace Kestrova;

namespace {

struct Options
{
	std::string pluginDirectory = KESTROVA_DEFAULT_PLUGIN_DIR;
	bool list = false;
	std::string run;
	std::vector<std::pair<std::string, std::string>> settings;
	int logLevel = Log::Info;
	bool gui = false;
	std::string screenshot;
};

void printUsage()
{
	std::fprintf(stderr,
				 "Usage: kestrova [--plugins DIR] [--log-level 1..4] [--list | --run FULL_ID [--set KEY=VALUE]...]\n"
				 "       kestrova [--plugins DIR] --gui [--screenshot FILE.png]\n"
				 "  --list          list the algorithms of every loaded plug-in\n"
				 "  --run FULL_ID   configure and compute one algorithm headless, e.g. Robotics.CreateRobotStream\n"
				 "  --set KEY=VALUE set a parameter before computing (Block/key for a sub-block)\n");
}

bool parse(int argc, char** argv, Options& options)
{
	for (int i = 1; i < argc; ++i)
	{
		std::string arg = argv[i];
		bool hasValue = i + 1 < argc;
		if (arg == "--plugins" && hasValue)
			options.pluginDirectory = argv[++i];
		else if (arg == "--list")
			options.list = true;
		else if (arg == "--gui")
			options.gui = true;
		else if (arg == "--screenshot" && hasValue)
			options.screenshot = argv[++i];
		else if (arg == "--run" && hasValue)
			options.run = argv[++i];
		else if (arg == "--log-level" && hasValue)
			options.logLevel = std::atoi(argv[++i]);
		else if (arg == "--set" && hasValue)
		{
			std::string assignment = argv[++i];
			size_t equals = assignment.find('=');
			if (equals == std::string::npos || equals == 0)
			{
				std::fprintf(stderr, "--set expects KEY=VALUE, got '%s'\n", assignment.c_str());
				return false;
			}
			options.settings.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
		}
		else
		{
			std::fprintf(stderr, "Unknown or incomplete argument '%s'\n", arg.c_str());
			return false;
		}
	}
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	Options options;
	if (!parse(argc, argv, options))
	{
		printUsage();
		return 2;
	}
	Log::setGlobalLevel(options.logLevel);
	if (options.gui)
	{
#ifdef KESTROVA_HAS_GUI
		return runGuiApplication(argc, argv, options.pluginDirectory, options.screenshot);
#else
		std::fprintf(stderr, "This build has no user interface (built without Qt)\n");
		return 2;
#endif
	}

	int exitCode = 0;
	{
		HeadlessApplication application;
		PluginLoader loader(&application);
		loader.loadDirectory(options.pluginDirectory);
		for (const auto& plugin : loader.plugins())
			std::printf("Loaded plug-in '%s' from %s\n", plugin.id.c_str(), plugin.path.c_str());
		for (const auto& error : loader.errors())
			std::printf("%s\n", error.c_str());

		if (options.list)
			for (const auto& line : listAlgorithms())
				std::printf("%s\n", line.c_str());
		if (!options.run.empty())
		{
			std::string report;
			exitCode = runAlgorithm(application, options.run, options.settings, report);
			Threading::MainThreadQueue::instance().processPending();
			std::printf("%s", report.c_str());
		}
		Threading::MainThreadQueue::instance().processPending();
	}
	return exitCode;
}
