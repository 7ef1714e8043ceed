/*
 * Checks that RobotDescription::describe turns a RobotTree into joint and link records, first for
 * the generated custom robot and then for the embedded Panda arm. Records follow the tree from the
 * root and begin with a joint that has no URDF joint. Mesh visuals carry path, origin, scale and
 * colour, while the box on base is skipped with a warning.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Model/RobotDescription.h"
#include "Source/Model/RobotTree.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::customUrdf;
using Testing::noGroupsSrdf;

// base carries the fixture's only box visual. describe skips it with exactly this warning, so base
// ends up with no visuals.
const std::string unsupportedBase = "Link base has an unsupported geometry type in the URDF specification, skipping";

TEST(RobotDescriptionTest, DescribesJointsAndMeshVisualsOfEverySegment)
{
	RobotTree tree(customUrdf, noGroupsSrdf);
	// Capture starts after the tree is built, so only messages raised by describe are compared.
	Log::ScopedCapture capture(Log::Debug);
	const RobotDescription description = RobotDescription::describe(tree);
	EXPECT_EQ(capture->texts(Log::Warning, ""), std::vector<std::string>{unsupportedBase});

	ASSERT_EQ(description.joints.size(), 4u);
	ASSERT_EQ(description.links.size(), 4u);
	std::vector<std::string> linkNames;
	for (const auto& link : description.links)
	{
		linkNames.push_back(link.name);
		EXPECT_NE(link.kdlElement, nullptr) << link.name;
		ASSERT_NE(link.urdfLink, nullptr) << link.name;
		EXPECT_EQ(link.urdfLink->name, link.name);
	}
	// base comes first although arm_1 sorts before it by name, so records follow tree order rather
	// than name order.
	EXPECT_EQ(linkNames, (std::vector<std::string>{"base", "arm_1", "arm_2", "tip"}));

	struct ExpectedJoint
	{
		int type;
		std::string name;
		std::optional<std::pair<double, double>> limits;
		bool inUrdf;
	};
	// The first joint's name is taken from the result itself, so for that joint only its type, its
	// missing limits and its missing URDF joint are checked. Limits keep URDF units, e.g. 0.04 for
	// the prismatic joint.
	const std::vector<ExpectedJoint> expected = {
		{0, description.joints[0].name, std::nullopt, false},
		{1, "joint_1", std::make_pair(-1.0, 1.0), true},
		{2, "joint_2", std::make_pair(0.0, 0.04), true},
		{0, "joint_tip", std::nullopt, true},
	};
	for (size_t i = 0; i < expected.size(); ++i)
	{
		const auto& joint = description.joints[i];
		EXPECT_EQ(joint.type, expected[i].type) << i;
		EXPECT_EQ(joint.name, expected[i].name) << i;
		EXPECT_EQ(joint.limits, expected[i].limits) << i;
		EXPECT_EQ(joint.urdfJoint != nullptr, expected[i].inUrdf) << i;
	}

	EXPECT_TRUE(description.links[0].visuals.empty());
	EXPECT_TRUE(description.links[3].visuals.empty());
	ASSERT_EQ(description.links[1].visuals.size(), 1u);
	const auto& withMaterial = description.links[1].visuals[0];
	EXPECT_EQ(withMaterial.meshPath, std::optional<std::string>("robres://Robots/custom/arm_1.ply"));
	ASSERT_TRUE(withMaterial.origin && withMaterial.scale && withMaterial.color);
	// The 0.1 m offset of arm_1's mesh shows as 100 in the fourth column, so visual origins are in
	// millimetres.
	EXPECT_TRUE(withMaterial.origin->col(3).head<3>().isApprox(Eigen::Vector3d(0, 0, 100)));
	EXPECT_TRUE(withMaterial.scale->isApprox(Eigen::Vector3d(1, 2, 3)));
	EXPECT_TRUE(withMaterial.color->isApprox(Eigen::Vector4d(1, 0, 0, 0.5)));
	ASSERT_EQ(description.links[2].visuals.size(), 1u);
	EXPECT_EQ(description.links[2].visuals[0].meshPath, std::optional<std::string>("meshes/arm_2.ply"));
	// arm_2 has no material, so color stays absent rather than taking a default.
	EXPECT_FALSE(description.links[2].visuals[0].color.has_value());
}

TEST(RobotDescriptionTest, PandaArmHasNineRecordsAndEmbeddedMeshes)
{
	const RobotModel model = Testing::loadEmbedded(Testing::pandaArm());
	const auto description = model.description();
	ASSERT_EQ(description->joints.size(), 9u);
	ASSERT_EQ(description->links.size(), 9u);
	EXPECT_EQ(description->links.front().name, "panda_link0");
	EXPECT_EQ(description->links.back().name, "panda_link8");
	EXPECT_EQ(description->joints.front().type, 0);
	EXPECT_FALSE(description->joints.front().limits.has_value());
	// joints[0] is the extra root record, so joints[1] is the first arm joint with its URDF
	// limits.
	EXPECT_EQ(description->joints[1].limits, std::make_optional(std::make_pair(-2.8973, 2.8973)));

	ASSERT_EQ(description->links.front().visuals.size(), 1u);
	EXPECT_EQ(description->links.front().visuals[0].meshPath,
		std::optional<std::string>("robres://Robots/franka/franka_description/meshes/visual/link0.ply"));
	// The last link, panda_link8, has no visual.
	EXPECT_TRUE(description->links.back().visuals.empty());
	// No Panda visual may carry a colour.
	for (const auto& link : description->links)
		for (const auto& visual : link.visuals)
			EXPECT_FALSE(visual.color.has_value()) << link.name;
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
