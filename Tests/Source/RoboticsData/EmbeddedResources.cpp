/*
 * Lists, independently of the build, the resource names the RoboticsData repository must serve,
 * and reads them for the tests. Names are built from the shared Panda and UR directory prefixes
 * and the four UR arm names, so adding an arm to urArms extends every list at once. readResource
 * is the common reader that records a test failure on a missing name.
 */
#include "Tests/Source/RoboticsData/EmbeddedResources.h"

#include <gtest/gtest.h>

#include "Host/Core/ResourceRepository.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

// Yields six names: two Panda descriptions plus one per UR arm.
std::vector<std::string> expectedUrdfNames()
{
	std::vector<std::string> names = {pandaDirectory + "urdf/panda_arm.urdf", pandaDirectory + "urdf/panda_arm_hand.urdf"};
	for (const auto& arm : urArms)
		names.push_back(urDirectory + "urdf/" + arm + "/" + arm + ".urdf");
	return names;
}

// Yields 38 names: ten Panda parts plus seven parts for each of the four UR arms.
std::vector<std::string> expectedMeshNames()
{
	std::vector<std::string> names;
	for (const char* part : {"link0", "link1", "link2", "link3", "link4", "link5", "link6", "link7", "hand", "finger"})
		names.push_back(pandaDirectory + "meshes/visual/" + part + ".ply");
	for (const auto& arm : urArms)
		for (const char* part : {"base", "shoulder", "upperarm", "forearm", "wrist1", "wrist2", "wrist3"})
			names.push_back(urDirectory + "meshes/" + arm + "/visual/" + part + ".ply");
	return names;
}

// 6 URDFs, 2 Panda SRDFs, 4 UR SRDFs, 2 property files and 38 meshes give the 52 names the
// repository test counts.
std::vector<std::string> expectedResourceNames()
{
	std::vector<std::string> names = expectedUrdfNames();
	names.push_back(pandaDirectory + "urdf/panda_arm.srdf");
	names.push_back(pandaDirectory + "urdf/panda_arm_hand.srdf");
	for (const auto& arm : urArms)
		names.push_back(urDirectory + "urdf/" + arm + "/" + arm + ".srdf");
	names.push_back(pandaDirectory + "properties.xml");
	names.push_back(urDirectory + "properties.xml");
	for (const auto& mesh : expectedMeshNames())
		names.push_back(mesh);
	return names;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function; a missing
// resource yields an empty string and the caller continues with it.
std::string readResource(const std::string& name)
{
	auto bytes = Resource::query("RoboticsData", name);
	EXPECT_TRUE(bytes) << "missing resource " << name;
	return bytes ? bytes->toString() : std::string();
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
