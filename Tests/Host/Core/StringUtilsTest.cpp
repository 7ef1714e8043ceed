/*
 * Tests string helpers: splitting that keeps empty parts, replace-all, prefix and suffix checks,
 * lower-casing and trimming.
 */
#include <gtest/gtest.h>

#include "Host/Core/StringUtils.h"

using namespace Kestrova;

TEST(StringUtils, SplitKeepsEmptyParts)
{
	struct Case
	{
		std::string text, separator;
		std::vector<std::string> parts;
	};
	for (const auto& c :
		std::vector<Case>{{"Robotics;Create Robot Stream", ";", {"Robotics", "Create Robot Stream"}},
			{"scene.ksv:mesh", ":mesh", {"scene.ksv", ""}}, {"a::b", ":", {"a", "", "b"}}, {"", ";", {""}}, {"abc", "", {"abc"}}})
		EXPECT_EQ(String::split(c.text, c.separator), c.parts) << c.text;
}

TEST(StringUtils, ReplaceAndPrefixes)
{
	// Each "a" becomes "aa" once and the inserted text is not searched again, so three become six.
	EXPECT_EQ(String::replaceAllCopy("aaa", "a", "aa"), "aaaaaa");
	// An empty pattern changes nothing.
	EXPECT_EQ(String::replaceAllCopy("x", "", "y"), "x");
	EXPECT_TRUE(String::startsWith("rob://x", "rob://"));
	EXPECT_FALSE(String::startsWith("ro", "rob://"));
	EXPECT_TRUE(String::endsWith("mesh.ply", ".ply"));
	EXPECT_EQ(String::toLowerCopy("PLY"), "ply");
	EXPECT_EQ(String::trimCopy("  a b \n"), "a b");
}
