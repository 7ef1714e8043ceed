#include <gtest/gtest.h>

#include <set>

#include "Host/Core/ResourceRepository.h"
#include "Source/Common/IO.h"
#include "Tests/Source/RoboticsData/EmbeddedResources.h"

using namespace Kestrova;
using namespace Kestrova::Robotics::Testing;

TEST(RoboticsDataRepository, ServesEveryDescriptionFileAndMesh)
{
	// The static makes registration run once per process, even when the test is repeated.
	static const bool handlersRegistered = (Robotics::IO::registerDefaultPathHandlers(), true);
	ASSERT_TRUE(handlersRegistered);
	const auto names = expectedResourceNames();
	// 52 names, and the set size shows none is duplicated.
	ASSERT_EQ(names.size(), 52u);
	EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 52u);
	for (const auto& name : names)
	{
		EXPECT_TRUE(Resource::contains("RoboticsData", name)) << name;
		auto bytes = Resource::query("RoboticsData", name);
		ASSERT_TRUE(bytes) << name;
		EXPECT_GT(bytes->size(), 100u) << name;
		// The path layer reaches the same bytes.
		auto throughPath = Robotics::IO::readFile("robres://" + name);
		ASSERT_TRUE(throughPath) << name;
		EXPECT_EQ(*throughPath, *bytes) << name;
	}
	EXPECT_EQ(readResource(pandaDirectory + "urdf/panda_arm.urdf").rfind("<?xml", 0), 0u);
	EXPECT_EQ(readResource(pandaDirectory + "meshes/visual/link0.ply").rfind("ply\n", 0), 0u);
}

// Lookup is exact: a leading slash, the scheme prefix, trailing space, different case, an unknown
// name and the empty name all miss.
TEST(RoboticsDataRepository, NamesMatchExactly)
{
	const std::string urdf = pandaDirectory + "urdf/panda_arm.urdf";
	for (const std::string& name : {"/" + urdf, "robres://" + urdf, urdf + " ", std::string("Robots/none.urdf"),
			 std::string("robots/franka/franka_description/urdf/panda_arm.urdf"), std::string()})
	{
		EXPECT_FALSE(Resource::contains("RoboticsData", name)) << name;
		EXPECT_FALSE(Resource::query("RoboticsData", name)) << name;
	}
}

// Two queries return equal content in distinct memory. Writing into the first leaves both the
// second and a later query unchanged.
TEST(RoboticsDataRepository, EachQueryGivesItsOwnBuffer)
{
	const std::string name = urDirectory + "urdf/ur5e/ur5e.urdf";
	auto first = Resource::query("RoboticsData", name);
	auto second = Resource::query("RoboticsData", name);
	ASSERT_TRUE(first && second);
	EXPECT_EQ(*first, *second);
	EXPECT_NE(first->data(), second->data());
	first->data()[0] = 'X';
	EXPECT_EQ(*second, *Resource::query("RoboticsData", name));
}

TEST(RoboticsDataRepository, PropertyFilesHoldTheManipulatorSizes)
{
	const struct
	{
		std::string name;
		std::string rotOffset;
	} cases[] = {{pandaDirectory + "properties.xml", "-180"}, {urDirectory + "properties.xml", "-150"}};
	for (const auto& c : cases)
	{
		const std::string text = readResource(c.name);
		// The declaration and root element must open the file exactly.
		EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<propertyfile version=\"1.1\">", 0), 0u);
		size_t position = 0;
		const std::pair<std::string, std::string> params[] = {{"axis", "2"}, {"transOffset", "20"}, {"transAxialOffset", "30"},
			{"rotOffset", c.rotOffset}, {"radius", "35"}, {"radiusDelta", "15"}};
		for (const auto& [key, value] : params)
		{
			// Each search starts at the previous match, so the parameters must appear in this
			// order.
			size_t found = text.find("<param name=\"" + key + "\">" + value + "</param>", position);
			EXPECT_NE(found, std::string::npos) << c.name << ": " << key << " in order with value " << value;
			// On a miss, the position stays put so the remaining keys are still checked.
			position = found == std::string::npos ? position : found;
		}
	}
}
