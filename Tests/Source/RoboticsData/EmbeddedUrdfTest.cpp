/*
 * Parses the embedded URDFs and checks their structure against fixed reference values. The visual
 * meshes must point into the repository and carry no material. The tests also check the Panda
 * joint limits, the hand mounting and mimic fingers, and the per-arm UR link sets, limits and
 * joint origins. parse, linkNames and expectOrigin are shared helpers that report failures with
 * the file or joint name attached.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <urdf_parser/urdf_parser.h>

#include "Host/Core/ResourceRepository.h"
#include "Tests/Source/RoboticsData/EmbeddedResources.h"

using namespace Kestrova;
using namespace Kestrova::Robotics::Testing;

namespace {

// Records a non-fatal failure and returns null when parsing fails; callers then ASSERT on the
// result.
urdf::ModelInterfaceSharedPtr parse(const std::string& name)
{
	auto model = urdf::parseURDF(readResource(name));
	EXPECT_TRUE(model) << name << " does not parse";
	return model;
}

// A set makes the comparison independent of map order and duplicates.
std::set<std::string> linkNames(const urdf::ModelInterface& model)
{
	std::set<std::string> names;
	for (const auto& [name, link] : model.links_)
		names.insert(name);
	return names;
}

// Compares only the translation part of the joint origin, to 1e-12.
void expectOrigin(const urdf::Joint& joint, double x, double y, double z)
{
	const auto& p = joint.parent_to_joint_origin_transform.position;
	EXPECT_NEAR(p.x, x, 1e-12) << joint.name;
	EXPECT_NEAR(p.y, y, 1e-12) << joint.name;
	EXPECT_NEAR(p.z, z, 1e-12) << joint.name;
}

}  // namespace

TEST(EmbeddedUrdf, EveryVisualMeshIsAnEmbeddedResourceAndNoVisualHasAMaterial)
{
	for (const auto& name : expectedUrdfNames())
	{
		auto model = parse(name);
		ASSERT_TRUE(model);
		// Any name under the franka directory must declare the model "panda"; the rest must
		// declare "ur".
		EXPECT_EQ(model->getName(), name.find("franka") != std::string::npos ? "panda" : "ur");
		int meshes = 0;
		for (const auto& [linkName, link] : model->links_)
		{
			for (const auto& visual : link->visual_array)
			{
				ASSERT_TRUE(visual->geometry) << linkName;
				ASSERT_EQ(visual->geometry->type, urdf::Geometry::MESH) << linkName;
				// The cast is valid only because the geometry type was asserted to be MESH just
				// above.
				const std::string file = std::static_pointer_cast<urdf::Mesh>(visual->geometry)->filename;
				ASSERT_EQ(file.rfind("robres://", 0), 0u) << file;
				EXPECT_TRUE(Resource::contains("RoboticsData", file.substr(9))) << file;
				EXPECT_FALSE(visual->material) << linkName;
				++meshes;
			}
		}
		// Expected visual counts: 11 for the arm with hand, 8 for the bare Panda arm, 7 for each
		// UR arm. The "hand" test comes first because that file's name also contains "franka".
		EXPECT_EQ(meshes, name.find("hand") != std::string::npos ? 11 : (name.find("franka") != std::string::npos ? 8 : 7))
			<< name;
	}
}

TEST(EmbeddedUrdf, PandaArmHasThePublishedJointsAndLimits)
{
	auto model = parse(pandaDirectory + "urdf/panda_arm.urdf");
	ASSERT_TRUE(model);
	std::set<std::string> expectedLinks;
	// Nine links, panda_link0 through panda_link8 inclusive.
	for (int i = 0; i <= 8; ++i)
		expectedLinks.insert("panda_link" + std::to_string(i));
	EXPECT_EQ(linkNames(*model), expectedLinks);
	EXPECT_EQ(model->getRoot()->name, "panda_link0");
	ASSERT_EQ(model->getLink("panda_link0")->visual_array.size(), 1u);
	EXPECT_TRUE(model->getLink("panda_link8")->visual_array.empty());

	// Row i holds the limits of panda_joint(i+1), in the file's units.
	const struct
	{
		double lower, upper, velocity, effort;
	} limits[] = {{-2.8973, 2.8973, 2.175, 87}, {-1.7628, 1.7628, 2.175, 87}, {-2.8973, 2.8973, 2.175, 87},
		{-3.0718, -0.0698, 2.175, 87}, {-2.8973, 2.8973, 2.61, 12}, {-0.0175, 3.7525, 2.61, 12}, {-2.8973, 2.8973, 2.61, 12}};
	for (int i = 0; i < 7; ++i)
	{
		auto joint = model->getJoint("panda_joint" + std::to_string(i + 1));
		ASSERT_TRUE(joint && joint->limits);
		EXPECT_EQ(joint->type, urdf::Joint::REVOLUTE);
		// Each joint i+1 must hang from link i, forming a single chain.
		EXPECT_EQ(joint->parent_link_name, "panda_link" + std::to_string(i));
		EXPECT_DOUBLE_EQ(joint->limits->lower, limits[i].lower) << joint->name;
		EXPECT_DOUBLE_EQ(joint->limits->upper, limits[i].upper) << joint->name;
		EXPECT_DOUBLE_EQ(joint->limits->velocity, limits[i].velocity) << joint->name;
		EXPECT_DOUBLE_EQ(joint->limits->effort, limits[i].effort) << joint->name;
		EXPECT_TRUE(model->getLink(joint->child_link_name)->inertial) << joint->name;
	}
	// panda_joint8 is fixed, consistent with panda_link8 having no visual.
	EXPECT_EQ(model->getJoint("panda_joint8")->type, urdf::Joint::FIXED);
}

TEST(EmbeddedUrdf, PandaHandSitsOnTheFlangeWithMimickingFingers)
{
	auto model = parse(pandaDirectory + "urdf/panda_arm_hand.urdf");
	ASSERT_TRUE(model);
	auto handJoint = model->getLink("panda_hand")->parent_joint;
	ASSERT_TRUE(handJoint);
	EXPECT_EQ(handJoint->type, urdf::Joint::FIXED);
	EXPECT_EQ(handJoint->parent_link_name, "panda_link8");
	double roll, pitch, yaw;
	// The hand's mounting rotation must be a pure yaw of -π/4.
	handJoint->parent_to_joint_origin_transform.rotation.getRPY(roll, pitch, yaw);
	EXPECT_NEAR(yaw, -M_PI / 4, 1e-9);
	EXPECT_NEAR(roll, 0.0, 1e-12);
	EXPECT_NEAR(pitch, 0.0, 1e-12);

	auto tcpJoint = model->getLink("panda_hand_tcp")->parent_joint;
	ASSERT_TRUE(tcpJoint);
	EXPECT_EQ(tcpJoint->parent_link_name, "panda_hand");
	// The tool centre point sits 0.1034 along the hand's z axis.
	expectOrigin(*tcpJoint, 0, 0, 0.1034);

	for (const char* name : {"panda_finger_joint1", "panda_finger_joint2"})
	{
		auto finger = model->getJoint(name);
		ASSERT_TRUE(finger && finger->limits) << name;
		EXPECT_EQ(finger->type, urdf::Joint::PRISMATIC);
		EXPECT_EQ(finger->parent_link_name, "panda_hand");
		EXPECT_DOUBLE_EQ(finger->limits->lower, 0.0);
		EXPECT_DOUBLE_EQ(finger->limits->upper, 0.04);
	}
	// Only the second finger mimics, with multiplier 1 and offset 0, so both fingers move by the
	// same amount.
	EXPECT_FALSE(model->getJoint("panda_finger_joint1")->mimic);
	auto mimic = model->getJoint("panda_finger_joint2")->mimic;
	ASSERT_TRUE(mimic);
	EXPECT_EQ(mimic->joint_name, "panda_finger_joint1");
	EXPECT_DOUBLE_EQ(mimic->multiplier, 1.0);
	EXPECT_DOUBLE_EQ(mimic->offset, 0.0);
}

TEST(EmbeddedUrdf, UrArmsHaveTheirLinksLimitsAndJointOrigins)
{
	// Thirteen links, shared by all four UR arms.
	const std::set<std::string> links = {"world", "base_link", "base_link_inertia", "shoulder_link", "upper_arm_link",
		"forearm_link", "wrist_1_link", "wrist_2_link", "wrist_3_link", "ft_frame", "base", "flange", "tool0"};
	// Joint origin offsets per arm; the other origin components are required to be zero.
	const struct
	{
		std::string arm;
		double panZ, elbowX, wrist1X, wrist1Z, wrist2Y, wrist3Y;
	} arms[] = {{"ur5", 0.089159, -0.425, -0.39225, 0.10915, -0.09465, 0.0823},
		{"ur5e", 0.1625, -0.425, -0.3922, 0.1333, -0.0997, 0.0996}, {"ur10", 0.1273, -0.612, -0.5723, 0.163941, -0.1157, 0.0922},
		{"ur10e", 0.1807, -0.6127, -0.57155, 0.17415, -0.11985, 0.11655}};
	for (const auto& arm : arms)
	{
		SCOPED_TRACE(arm.arm);
		auto model = parse(urDirectory + "urdf/" + arm.arm + "/" + arm.arm + ".urdf");
		ASSERT_TRUE(model);
		EXPECT_EQ(linkNames(*model), links);
		EXPECT_EQ(model->getRoot()->name, "world");
		for (const char* name :
			{"shoulder_pan_joint", "shoulder_lift_joint", "elbow_joint", "wrist_1_joint", "wrist_2_joint", "wrist_3_joint"})
		{
			auto joint = model->getJoint(name);
			ASSERT_TRUE(joint && joint->limits) << name;
			EXPECT_EQ(joint->type, urdf::Joint::REVOLUTE) << name;
			// The elbow is limited to ±π and every other arm joint to ±2π.
			const double range = std::string(name) == "elbow_joint" ? M_PI : 2 * M_PI;
			EXPECT_NEAR(joint->limits->lower, -range, 1e-9) << name;
			EXPECT_NEAR(joint->limits->upper, range, 1e-9) << name;
		}
		expectOrigin(*model->getJoint("shoulder_pan_joint"), 0, 0, arm.panZ);
		expectOrigin(*model->getJoint("shoulder_lift_joint"), 0, 0, 0);
		expectOrigin(*model->getJoint("elbow_joint"), arm.elbowX, 0, 0);
		expectOrigin(*model->getJoint("wrist_1_joint"), arm.wrist1X, 0, arm.wrist1Z);
		expectOrigin(*model->getJoint("wrist_2_joint"), 0, arm.wrist2Y, 0);
		expectOrigin(*model->getJoint("wrist_3_joint"), 0, arm.wrist3Y, 0);
		EXPECT_EQ(model->getJoint("base_joint")->parent_link_name, "world");
		EXPECT_EQ(model->getJoint("base_joint")->child_link_name, "base_link");
	}
}
