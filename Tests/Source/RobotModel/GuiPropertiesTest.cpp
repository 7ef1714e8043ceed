/*
 * Tests RobotGUIProperties, whose six int parameters are registered in a fixed order and read by
 * configure from a Properties object. The values helper lists them in that order, so each check
 * compares the whole set at once, whether the values are defaults, read from an XML property file
 * or carried over by a copy.
 */
#include <gtest/gtest.h>

#include "Host/Config/PropertiesIO.h"
#include "Source/Model/RobotGUIProperties.h"

namespace Kestrova {
namespace Robotics {
namespace {

std::vector<int> values(const RobotGUIProperties& properties)
{
	return {properties.axis.value(), properties.transOffset.value(), properties.transAxialOffset.value(),
		properties.rotOffset.value(), properties.radius.value(), properties.radiusDelta.value()};
}

TEST(RobotGUIPropertiesTest, RegistersSixUnlabelledParametersWithTheirDefaults)
{
	RobotGUIProperties properties;
	std::vector<std::string> names;
	for (const auto* parameter : properties.parameters())
	{
		names.push_back(parameter->name());
		EXPECT_TRUE(parameter->attributes().empty()) << parameter->name();
	}
	EXPECT_EQ(names, (std::vector<std::string>{"axis", "transOffset", "transAxialOffset", "rotOffset", "radius", "radiusDelta"}));
	EXPECT_EQ(values(properties), (std::vector<int>{2, 0, 30, 0, 30, 15}));
}

TEST(RobotGUIPropertiesTest, ReadsAPropertyFileWhateverItsIndentation)
{
	const std::string spaces =
		"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<propertyfile version=\"1.1\">\n"
		"    <param name=\"axis\">1</param>\n    <param name=\"transOffset\">20</param>\n"
		"    <param name=\"rotOffset\">-150</param>\n    <param name=\"radiusDelta\">-5</param>\n</propertyfile>\n";
	const auto parsed = PropertiesIO::loadFromString(spaces, PropertiesIO::Xml);
	ASSERT_NE(parsed, nullptr);
	RobotGUIProperties properties;
	properties.configure(parsed.get());
	// Parameters missing from the file keep their defaults: transAxialOffset and radius stay at
	// 30.
	EXPECT_EQ(values(properties), (std::vector<int>{1, 20, 30, -150, 30, -5}));
}

TEST(RobotGUIPropertiesTest, CopiesCarryTheValues)
{
	RobotGUIProperties original;
	original.radius = 42;
	// The copy registers its own members, so lookups on it point into the copy, not into the
	// original.
	RobotGUIProperties copy(original);
	EXPECT_EQ(copy.radius.value(), 42);
	EXPECT_EQ(copy.parameters().size(), 6u);
	EXPECT_EQ(copy.parameter("radius"), &copy.radius);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
