/*
 * Parses a small URDF string into a KDL tree and checks the result: the segment and joint counts,
 * and forward kinematics of the base-to-tool chain against a hand-written product of origins and
 * joint motions. It also checks the inertia of one link and that the fixed joint carries no
 * motion. Parsing must fail on truncated XML and on a document whose root is not a robot.
 */
#include <gtest/gtest.h>

#include <kdl/chainfksolverpos_recursive.hpp>

#include "Support/kdl_parser/KdlParser.h"

namespace {

// Two revolute joints and a prismatic one, with origins turned so that joint
// axes are given in rotated frames, and a fixed tool.
const char* robot = R"(<?xml version="1.0"?>
<robot name="test">
  <link name="base"/>
  <link name="a"><inertial><origin xyz="0.1 0 0" rpy="0 0 0"/><mass value="2"/>
    <inertia ixx="0.01" ixy="0" ixz="0" iyy="0.02" iyz="0" izz="0.03"/></inertial></link>
  <link name="b"/>
  <link name="c"/>
  <link name="tool"/>
  <joint name="j1" type="revolute"><parent link="base"/><child link="a"/>
    <origin xyz="0 0 0.5" rpy="0 0 0"/><axis xyz="0 0 1"/><limit lower="-1" upper="1" effort="1" velocity="1"/></joint>
  <joint name="j2" type="continuous"><parent link="a"/><child link="b"/>
    <origin xyz="0.3 0 0" rpy="1.5707963267948966 0 0"/><axis xyz="0 0 1"/></joint>
  <joint name="j3" type="prismatic"><parent link="b"/><child link="c"/>
    <origin xyz="0.2 0 0" rpy="0 0 0"/><axis xyz="1 0 0"/><limit lower="0" upper="0.1" effort="1" velocity="1"/></joint>
  <joint name="fixed" type="fixed"><parent link="c"/><child link="tool"/><origin xyz="0 0 0.05" rpy="0 0 0"/></joint>
</robot>)";

}  // namespace

TEST(KdlParser, JointsOriginsAndInertias)
{
	KDL::Tree tree;
	ASSERT_TRUE(kdl_parser::treeFromString(robot, tree));
	// Four segments (a, b, c, tool), because the root link base gets no segment of its own; three
	// joints, because the fixed one is not counted.
	EXPECT_EQ(tree.getNrOfSegments(), 4u);
	EXPECT_EQ(tree.getNrOfJoints(), 3u);
	KDL::Chain chain;
	ASSERT_TRUE(tree.getChain("base", "tool", chain));

	KDL::ChainFkSolverPos_recursive fk(chain);
	KDL::JntArray q(3);
	q(0) = M_PI / 2;
	q(1) = M_PI / 2;
	// The prismatic joint sits at its upper limit of 0.1, which the expected frame adds to the 0.2
	// origin offset along x.
	q(2) = 0.1;
	KDL::Frame pose;
	ASSERT_GE(fk.JntToCart(q, pose), 0);
	// The same chain written out as a product of joint origins and joint motions.
	KDL::Frame expected = KDL::Frame(KDL::Vector(0, 0, 0.5)) * KDL::Frame(KDL::Rotation::RotZ(M_PI / 2)) *
		KDL::Frame(KDL::Rotation::RPY(M_PI / 2, 0, 0), KDL::Vector(0.3, 0, 0)) * KDL::Frame(KDL::Rotation::RotZ(M_PI / 2)) *
		KDL::Frame(KDL::Vector(0.2 + 0.1, 0, 0)) * KDL::Frame(KDL::Vector(0, 0, 0.05));
	EXPECT_TRUE(KDL::Equal(pose, expected, 1e-12));

	const KDL::Segment& a = tree.getSegment("a")->second.segment;
	EXPECT_DOUBLE_EQ(a.getInertia().getMass(), 2.0);
	// The centre of gravity comes from the inertial origin, 0.1 along x.
	EXPECT_NEAR(a.getInertia().getCOG().x(), 0.1, 1e-12);
	EXPECT_EQ(tree.getSegment("tool")->second.segment.getJoint().getType(), KDL::Joint::None);
}

TEST(KdlParser, RefusesTextThatIsNotAUrdf)
{
	KDL::Tree tree;
	EXPECT_FALSE(kdl_parser::treeFromString("<robot", tree));
	EXPECT_FALSE(kdl_parser::treeFromString("<notarobot/>", tree));
}
