#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Host/Core/Directory.h"
#include "Host/Core/Log.h"
#include "Host/Core/StringUtils.h"

using namespace Kestrova;

namespace {

struct Options
{
	std::string pluginDirectory = KESTROVA_DEFAULT_PLUGIN_DIR;
};

bool parse(int argc, char** argv, Options& options)
{
	for (int i = 1; i < argc; ++i)
	{
		std::string arg = argv[i];
		if (arg == "--plugins" && i + 1 < argc)
			options.pluginDirectory = argv[++i];
		else
		{
			std::fprintf(stderr, "Unknown argument '%s'\nUsage: kestrova [--plugins DIR]\n", arg.c_str());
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
		return 2;

	int loaded = 0;
	for (const auto& path : Filesystem::Directory(options.pluginDirectory).scan())
	{
		if (!String::endsWith(path.filename(), ".so"))
			continue;
		void* handle = ::dlopen(path.toString().c_str(), RTLD_NOW | RTLD_LOCAL);
		if (!handle)
		{
			Log::log(Log::Error, "Application", "Cannot load plug-in " + path.toString() + ": " + ::dlerror());
			continue;
		}
		std::printf("Loaded plug-in library %s\n", path.toString().c_str());
		++loaded;
	}
	std::printf("%d plug-in librar%s loaded from %s\n", loaded, loaded == 1 ? "y" : "ies", options.pluginDirectory.c_str());
	return 0;
}
