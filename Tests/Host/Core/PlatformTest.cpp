/*
 * Tests platform helpers that locate a loaded shared library, honour an environment override for
 * that location, and turn type_info into a readable qualified name.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Host/Core/Platform.h"

namespace Kestrova {
namespace Robotics {
// Empty type placed in nested namespaces so the demangled name shows both qualifiers.
struct SomeSettings
{};
}  // namespace Robotics
}  // namespace Kestrova

using namespace Kestrova;

TEST(Platform, LibraryPathFindsTheLoadedCoreLibrary)
{
	auto path = Platform::libraryPath("KestrovaLib");
	ASSERT_FALSE(path.empty());
	EXPECT_TRUE(path.isAbsolute());
	// The file name follows the lib prefix and .so suffix for the library name.
	EXPECT_EQ(path.filename(), "libKestrovaLib.so");
	EXPECT_TRUE(Platform::libraryPath("NoSuchLibrary").empty());
}

TEST(Platform, LibraryPathOverride)
{
	::setenv("KESTROVA_LIBRARY_PATH_Fake", "/opt/x/lib/libFake.so", 1);
	// The environment variable named after the library takes precedence over looking up the loaded
	// library.
	EXPECT_EQ(Platform::libraryPath("Fake").toString(), "/opt/x/lib/libFake.so");
	::unsetenv("KESTROVA_LIBRARY_PATH_Fake");
}

TEST(Platform, DemangleTypeName)
{
	EXPECT_EQ(Platform::demangleTypeName(typeid(Robotics::SomeSettings)), "Kestrova::Robotics::SomeSettings");
	EXPECT_EQ(Platform::demangleTypeName(typeid(int)), "int");
}
