/*
 * Builds reference chains from Denavit-Hartenberg rows: each row's a, d and alpha, at zero joint
 * angle, fix one segment's frame. The joint limits are copied into KDL arrays with one entry per
 * joint. midRange() gives the seed halfway between the limits.
 */
#include "Support/TRAC_IK/testing/ReferenceChains.h"

#include <cmath>
#include <vector>

namespace TRAC_IK {
namespace testing {
namespace {

struct DhRow
{
	double a;
	double d;
	double alpha;
};

KDL::JntArray toArray(const std::vector<double>& values)
{
	KDL::JntArray array(static_cast<unsigned int>(values.size()));
	for (size_t i = 0; i < values.size(); ++i)
		array(static_cast<unsigned int>(i)) = values[i];
	return array;
}

}  // namespace

KDL::JntArray ReferenceChain::midRange() const
{
	// lower and upper are read with the same index; for the Panda's fourth joint this gives 0.5 *
	// (-3.0718 + -0.0698) = -1.5708.
	KDL::JntArray middle(lower.rows());
	for (unsigned int i = 0; i < lower.rows(); ++i)
		middle(i) = 0.5 * (lower(i) + upper(i));
	return middle;
}

ReferenceChain panda()
{
	const std::vector<DhRow> rows = {
		{0.0, 0.333, 0.0},
		{0.0, 0.0, -M_PI_2},
		{0.0, 0.316, M_PI_2},
		{0.0825, 0.0, M_PI_2},
		{-0.0825, 0.384, -M_PI_2},
		{0.0, 0.0, M_PI_2},
		{0.088, 0.0, M_PI_2},
	};
	ReferenceChain robot;
	robot.name = "Panda";
	for (size_t i = 0; i < rows.size(); ++i)
	{
		// parent_T_joint of the URDF; the joint turns about its own z axis.
		const KDL::Frame origin = KDL::Frame::DH_Craig1989(rows[i].a, rows[i].alpha, rows[i].d, 0.0);
		const std::string index = std::to_string(i + 1);
		// The joint's axis passes through the origin's position along the origin's z axis, both in
		// parent coordinates, and the segment's tip is that same origin, so at zero angle the
		// segment equals the DH frame.
		const KDL::Joint joint("panda_joint" + index, origin.p, origin.M * KDL::Vector(0.0, 0.0, 1.0), KDL::Joint::RotAxis);
		robot.chain.addSegment(KDL::Segment("panda_link" + index, joint, origin));
	}
	// The flange offset is a segment without a joint, so the chain keeps seven joints to match the
	// seven limits.
	robot.chain.addSegment(
		KDL::Segment("panda_link8", KDL::Joint("panda_joint8", KDL::Joint::None), KDL::Frame(KDL::Vector(0.0, 0.0, 0.107))));
	robot.lower = toArray({-2.8973, -1.7628, -2.8973, -3.0718, -2.8973, -0.0175, -2.8973});
	robot.upper = toArray({2.8973, 1.7628, 2.8973, -0.0698, 2.8973, 3.7525, 2.8973});
	return robot;
}

ReferenceChain ur5e()
{
	const std::vector<DhRow> rows = {
		{0.0, 0.1625, M_PI_2},
		{-0.425, 0.0, 0.0},
		{-0.3922, 0.0, 0.0},
		{0.0, 0.1333, M_PI_2},
		{0.0, 0.0997, -M_PI_2},
		{0.0, 0.0996, 0.0},
	};
	const std::vector<std::string> links = {
		"shoulder_link", "upper_arm_link", "forearm_link", "wrist_1_link", "wrist_2_link", "tool0"};
	ReferenceChain robot;
	robot.name = "UR5e";
	for (size_t i = 0; i < rows.size(); ++i)
	{
		const KDL::Joint joint("joint" + std::to_string(i + 1), KDL::Joint::RotZ);
		// Here the joint turns about the parent's z before the classic DH frame, unlike the
		// modified convention used for the Panda.
		robot.chain.addSegment(KDL::Segment(links[i], joint, KDL::Frame::DH(rows[i].a, rows[i].alpha, rows[i].d, 0.0)));
	}
	robot.lower = toArray(std::vector<double>(6, -2.0 * M_PI));
	robot.upper = toArray(std::vector<double>(6, 2.0 * M_PI));
	return robot;
}

}  // namespace testing
}  // namespace TRAC_IK
