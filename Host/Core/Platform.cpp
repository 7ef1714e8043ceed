/*
 * Finds loaded shared libraries by walking the process's loaded objects, and turns type_info names
 * into readable type names. libraryPath fills a SearchState that the dl_iterate_phdr callback
 * writes into when it finds a match.
 */
#include "Host/Core/Platform.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <cxxabi.h>
#include <link.h>

namespace Kestrova {
namespace Platform {
namespace {

struct SearchState
{
	std::string wanted;
	std::string found;
};

// A nonzero return stops dl_iterate_phdr, so the first matching object wins.
int visitLoadedObject(dl_phdr_info* info, size_t, void* data)
{
	auto* state = static_cast<SearchState*>(data);
	// The main program is reported with an empty name and is skipped.
	if (!info->dlpi_name || !*info->dlpi_name)
		return 0;
	std::string name = info->dlpi_name;
	size_t slash = name.rfind('/');
	std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
	// Accepts the exact name or a versioned one, e.g. "libfoo.so.2" when looking for "libfoo.so".
	if (file == state->wanted || file.rfind(state->wanted + ".", 0) == 0)
	{
		state->found = name;
		return 1;
	}
	return 0;
}

}  // namespace

Filesystem::Path libraryPath(const std::string& libName)
{
	// The override is returned as given and is not made absolute.
	if (const char* overridden = std::getenv(("KESTROVA_LIBRARY_PATH_" + libName).c_str()))
		return Filesystem::Path(overridden);
	SearchState state{"lib" + libName + ".so", {}};
	dl_iterate_phdr(&visitLoadedObject, &state);
	if (state.found.empty())
		return Filesystem::Path();
	return Filesystem::Path(state.found).makeAbsolute();
}

std::string demangleTypeName(const std::type_info& type)
{
	int status = 0;
	// __cxa_demangle allocates the result with malloc, so the unique_ptr frees it with std::free.
	std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
	if (status == 0 && demangled)
		return demangled.get();
	const char* raw = type.name();
	return raw[0] == '*' ? raw + 1 : raw;
}

}  // namespace Platform
}  // namespace Kestrova
