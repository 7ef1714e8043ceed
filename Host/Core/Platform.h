#pragma once

#include <string>
#include <typeinfo>

#include "Host/Core/Path.h"

namespace Kestrova {
namespace Platform {

/// Path of the loaded shared library whose name is "lib<libName>.so". The
/// environment variable KESTROVA_LIBRARY_PATH_<libName> overrides it, so that
/// tests can place the resource directories that are derived from it.
Filesystem::Path libraryPath(const std::string& libName);

/// Readable name of a type ("Kestrova::Robotics::Foo"); the raw name without a
/// leading '*' when demangling fails.
std::string demangleTypeName(const std::type_info& type);

}  // namespace Platform
}  // namespace Kestrova
