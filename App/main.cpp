/*
 * Parses the command line into Options, then either prints usage, hands over to the GUI, or runs
 * headless. In headless mode a HeadlessApplication loads the plug-ins from the chosen directory,
 * optionally lists the algorithms, and optionally runs one algorithm by full id with its --set
 * values and tracking-sequence files as input. Exit code 2 marks a usage problem or an unreadable
 * input file; otherwise the code runWithFiles returns is passed on. Pending main-thread work is
 * processed after the run and again before the application is cleared, while the application and
 * the plug-in loader still exist.
 */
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
#include "Host/Data/TrackingSequence.h"
#include "Host/Data/TrackingSequenceFile.h"
#include "Host/Plugin/PluginLoader.h"
#include "Host/Threading/MainThreadQueue.h"

using namespace Kestrova;

namespace {

// Everything the command line can set, with these defaults when a flag is absent; a repeated flag
// overwrites the earlier value, except --input and --set, which accumulate.
struct Options
{
	std::string pluginDirectory = KESTROVA_DEFAULT_PLUGIN_DIR;
	bool list = false;
	std::string run;
	std::vector<std::pair<std::string, std::string>> settings;
	std::vector<std::string> inputFiles;
	std::string outputFile;
	// Read with std::atoi, so text that is not a number becomes 0; the value goes to
	// Log::setGlobalLevel as given.
	int logLevel = Log::Info;
	bool gui = false;
	bool panel = false;
	bool help = false;
	std::string screenshot;
};

// Goes to stderr after a parse failure and to stdout for --help.
void printUsage(std::FILE* out)
{
	std::fprintf(out,
		"Usage: kestrova [--plugins DIR] [--log-level 1..4] [--list | --run FULL_ID [--set KEY=VALUE]...]\n"
		"       kestrova --help\n"
		"       kestrova [--plugins DIR] --gui [--run FULL_ID [--set KEY=VALUE]... [--panel]] [--screenshot FILE.png]\n"
		"  --list          list the algorithms of every loaded plug-in\n"
		"  --run FULL_ID   configure and compute one algorithm headless, e.g. Robotics.CreateRobotStream\n"
		"  --set KEY=VALUE set a parameter before computing (Block/key for a sub-block)\n"
		"  --input FILE    a tracking sequence (per line: [time stamp] and a 4x4 pose row by row) as input\n"
		"  --output FILE   write the tracking sequence the algorithm produces to FILE (same format)\n"
		"  --gui           open the main window (with --run: run the algorithm there, with its panel)\n"
		"  --panel         with --gui --run: press the compute button of the algorithm's panel, as a user would\n"
		"  --screenshot F  with --gui: write the window, 3D view included, to the PNG file F and quit\n");
}

bool parse(int argc, char** argv, Options& options)
{
	for (int i = 1; i < argc; ++i)
	{
		std::string arg = argv[i];
		// An option that takes a value needs a following argument; when it is the last argument,
		// hasValue is false and the option falls through to the unknown-argument error, so
		// "kestrova --run" fails.
		bool hasValue = i + 1 < argc;
		if (arg == "--plugins" && hasValue)
			options.pluginDirectory = argv[++i];
		else if (arg == "--help" || arg == "-h")
			options.help = true;
		else if (arg == "--list")
			options.list = true;
		else if (arg == "--gui")
			options.gui = true;
		else if (arg == "--panel")
			options.panel = true;
		else if (arg == "--screenshot" && hasValue)
			options.screenshot = argv[++i];
		else if (arg == "--run" && hasValue)
			options.run = argv[++i];
		else if (arg == "--input" && hasValue)
			options.inputFiles.push_back(argv[++i]);
		else if (arg == "--output" && hasValue)
			options.outputFile = argv[++i];
		else if (arg == "--log-level" && hasValue)
			options.logLevel = std::atoi(argv[++i]);
		else if (arg == "--set" && hasValue)
		{
			std::string assignment = argv[++i];
			size_t equals = assignment.find('=');
			// An empty key ("=x") is refused, but an empty value is kept ("Block/key=" gives "");
			// only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
			if (equals == std::string::npos || equals == 0)
			{
				std::fprintf(stderr, "--set expects KEY=VALUE, got '%s'\n", assignment.c_str());
				return false;
			}
			options.settings.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
		}
		else
		{
			// Parsing stops at the first bad argument; main then prints usage and exits with 2.
			std::fprintf(stderr, "Unknown or incomplete argument '%s'\n", arg.c_str());
			return false;
		}
	}
	return true;
}

/// Runs the algorithm on the sequences of the input files and writes the
/// tracking sequence it produces to the output file, if one is named.
int runWithFiles(HeadlessApplication& application, const Options& options)
{
	// Each sequence is put into inputs by raw pointer before its ownership passes to the data
	// model.
	DataList inputs;
	for (const auto& path : options.inputFiles)
	{
		std::string error;
		std::unique_ptr<TrackingSequence> sequence = TrackingSequenceFile::read(path, error);
		if (!sequence)
		{
			std::fprintf(stderr, "%s\n", error.c_str());
			// The first unreadable file ends the run before the algorithm is computed; sequences
			// read before it are already in the data model.
			return 2;
		}
		inputs.add(sequence.get());
		application.dataModel().add(std::move(sequence));
	}
	std::string report;
	DataList outputs;
	int exitCode = runAlgorithm(application, options.run, inputs, options.settings, report, &outputs);
	// Work queued for the main thread during the run is handled before the report is printed and
	// the outputs are inspected.
	Threading::MainThreadQueue::instance().processPending();
	std::printf("%s", report.c_str());
	if (options.outputFile.empty())
		return exitCode;
	if (exitCode != 0)
	{
		std::fprintf(stderr, "The algorithm failed; %s is not written\n", options.outputFile.c_str());
		return exitCode;
	}
	// Only the first tracking sequence among the outputs is written.
	auto* sequence = outputs.getFirst<TrackingSequence>();
	if (!sequence)
	{
		std::fprintf(stderr, "The algorithm produced no tracking sequence; %s is not written\n", options.outputFile.c_str());
		// exitCode is always 0 here, because a nonzero code returned earlier, so this path yields
		// 1.
		return exitCode == 0 ? 1 : exitCode;
	}
	std::string error;
	if (!TrackingSequenceFile::write(*sequence, options.outputFile, error))
	{
		std::fprintf(stderr, "%s\n", error.c_str());
		return exitCode == 0 ? 1 : exitCode;
	}
	std::printf("Wrote %d poses to %s\n", sequence->size(), options.outputFile.c_str());
	return exitCode;
}

}  // namespace

int main(int argc, char** argv)
{
	Options options;
	if (!parse(argc, argv, options))
	{
		printUsage(stderr);
		return 2;
	}
	// Checked only after a successful parse, so a bad argument wins over --help.
	if (options.help)
	{
		printUsage(stdout);
		return 0;
	}
	// Set before the GUI and headless paths split, so both use this level.
	Log::setGlobalLevel(options.logLevel);
	if (options.gui)
	{
#ifdef KESTROVA_HAS_GUI
		GuiOptions gui;
		gui.pluginDirectory = options.pluginDirectory;
		gui.run = options.run;
		gui.settings = options.settings;
		gui.computeInPanel = options.panel;
		gui.screenshotPath = options.screenshot;
		// --list, --input and --output are not passed on, so GUI mode ignores them.
		return runGuiApplication(argc, argv, gui);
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

		// --list and --run can be combined; the list is printed first.
		if (options.list)
			for (const auto& line : listAlgorithms())
				std::printf("%s\n", line.c_str());
		if (!options.run.empty())
			exitCode = runWithFiles(application, options);
		Threading::MainThreadQueue::instance().processPending();
		application.clear();
	}
	return exitCode;
}
