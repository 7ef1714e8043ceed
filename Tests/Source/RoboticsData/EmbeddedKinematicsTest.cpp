/*
 * Checks the URDF files embedded for the Panda and UR arms against DH tables, computing both poses
 * for several joint configurations. UrdfChain parses a resource, builds a KDL tree and extracts
 * one base-to-tip chain, then turns its forward kinematics into an Eigen pose. modifiedDh and
 * standardDh compose a table in the two conventions. Poses match when the translations and each
 * rotation entry differ by less than 1e-9.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "Support/kdl_parser/KdlParser.h"
#include <Eigen/Geometry>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <urdf_parser/urdf_parser.h>

#include "Tests/Source/RoboticsData/EmbeddedResources.h"

using namespace Kestrova::Robotics::Testing;

namespace {

// One DH row; the joint angle comes from q at the same index.
struct DhRow
{
	double a;
	double d;
	double alpha;
};

Eigen::Isometry3d rotX(double angle)
{
	return Eigen::Isometry3d(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitX()));
}
Eigen::Isometry3d rotZ(double angle)
{
	return Eigen::Isometry3d(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()));
}
Eigen::Isometry3d shift(double x, double y, double z)
{
	return Eigen::Isometry3d(Eigen::Translation3d(x, y, z));
}

// Craig's (modified) convention, as Franka publishes the Panda: Rx(alpha) Tx(a) Rz(q) Tz(d).
Eigen::Isometry3d modifiedDh(const std::vector<DhRow>& table, const std::vector<double>& q)
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	// Rows are multiplied left to right, so row 0 is nearest the base. q must hold at least
	// table.size() values.
	for (size_t i = 0; i < table.size(); ++i)
		pose = pose * rotX(table[i].alpha) * shift(table[i].a, 0, 0) * rotZ(q[i]) * shift(0, 0, table[i].d);
	return pose;
}

// The classic convention, as Universal Robots publishes its arms: Rz(q) Tz(d) Tx(a) Rx(alpha).
Eigen::Isometry3d standardDh(const std::vector<DhRow>& table, const std::vector<double>& q)
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	for (size_t i = 0; i < table.size(); ++i)
		pose = pose * rotZ(q[i]) * shift(0, 0, table[i].d) * shift(table[i].a, 0, 0) * rotX(table[i].alpha);
	return pose;
}

class UrdfChain
{
public:
	UrdfChain(const std::string& resource, const std::string& base, const std::string& tip)
	{
		auto model = urdf::parseURDF(readResource(resource));
		KDL::Tree tree;
		// The && chain stops at the first failing step (parse, tree or chain), leaving m_valid
		// false.
		m_valid = model && kdl_parser::treeFromUrdfModel(*model, tree) && tree.getChain(base, tip, m_chain);
	}

	bool valid() const { return m_valid; }
	unsigned int joints() const { return m_chain.getNrOfJoints(); }

	// Reads one q value per chain joint, so q needs at least joints() entries. A solver error
	// fails the current test through EXPECT_GE, but a pose is still returned.
	Eigen::Isometry3d pose(const std::vector<double>& q) const
	{
		KDL::JntArray joints(m_chain.getNrOfJoints());
		for (unsigned int i = 0; i < joints.rows(); ++i)
			joints(i) = q[i];
		KDL::Frame frame;
		KDL::ChainFkSolverPos_recursive solver(m_chain);
		EXPECT_GE(solver.JntToCart(joints, frame), 0);
		Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
		// Copies KDL's position and rotation matrix entry by entry into the Eigen isometry.
		for (int r = 0; r < 3; ++r)
		{
			pose.translation()[r] = frame.p[r];
			for (int c = 0; c < 3; ++c)
				pose.linear()(r, c) = frame.M(r, c);
		}
		return pose;
	}

private:
	KDL::Chain m_chain;
	bool m_valid = false;
};

void expectSamePose(const Eigen::Isometry3d& actual, const Eigen::Isometry3d& expected, const std::string& context)
{
	// Both tolerances apply in metres and to raw rotation entries, with no angle conversion.
	EXPECT_LT((actual.translation() - expected.translation()).norm(), 1e-9) << context << "\nactual\n"
																			<< actual.matrix() << "\nexpected\n"
																			<< expected.matrix();
	EXPECT_LT((actual.linear() - expected.linear()).cwiseAbs().maxCoeff(), 1e-9) << context;
}

std::string describe(const std::vector<double>& q)
{
	std::string text = "q =";
	for (double value : q)
		text += " " + std::to_string(value);
	return text;
}

const std::vector<DhRow> pandaDh = {{0, 0.333, 0}, {0, 0, -M_PI / 2}, {0, 0.316, M_PI / 2}, {0.0825, 0, M_PI / 2},
	{-0.0825, 0.384, -M_PI / 2}, {0, 0, M_PI / 2}, {0.088, 0, M_PI / 2}};
// A Z offset applied after the last DH row to reach panda_link8.
const double pandaFlange = 0.107;

// The first configuration is all zeros; the others mix signs and large angles, so errors in axis
// sign or order would show.
const std::vector<std::vector<double>> pandaConfigurations = {
	{0, 0, 0, 0, 0, 0, 0},
	{0, -M_PI / 4, 0, -3 * M_PI / 4, 0, M_PI / 2, M_PI / 4},
	{0.3, -1.2, 2.1, -2.5, -0.7, 3.1, -2.2},
	{-2.5, 1.5, -1.0, -0.2, 2.6, 0.4, 1.9},
};

}  // namespace

TEST(EmbeddedKinematics, PandaFlangeAtZeroJointsLiesAt88_0_926Millimetres)
{
	UrdfChain chain(pandaDirectory + "urdf/panda_arm.urdf", "panda_link0", "panda_link8");
	ASSERT_TRUE(chain.valid());
	// KDL poses are in metres, so the translation is scaled by 1000 to compare in millimetres.
	const Eigen::Vector3d flangeMm = chain.pose(std::vector<double>(7, 0.0)).translation() * 1000.0;
	EXPECT_NEAR(flangeMm.x(), 88.0, 1e-9);
	EXPECT_NEAR(flangeMm.y(), 0.0, 1e-9);
	EXPECT_NEAR(flangeMm.z(), 926.0, 1e-9);
}

TEST(EmbeddedKinematics, PandaArmMatchesThePublishedDhTable)
{
	// The arm-only and the arm-with-hand URDF must both agree with the table up to panda_link8.
	for (const char* file : {"urdf/panda_arm.urdf", "urdf/panda_arm_hand.urdf"})
	{
		UrdfChain chain(pandaDirectory + file, "panda_link0", "panda_link8");
		ASSERT_TRUE(chain.valid()) << file;
		// An ASSERT inside the loop ends the whole test, so later files aren't checked after a
		// failure.
		ASSERT_EQ(chain.joints(), 7u);
		for (const auto& q : pandaConfigurations)
			expectSamePose(chain.pose(q), modifiedDh(pandaDh, q) * shift(0, 0, pandaFlange), file + (" " + describe(q)));
	}
}

TEST(EmbeddedKinematics, PandaHandTcpIsTurnedAndOffsetFromTheFlange)
{
	UrdfChain chain(pandaDirectory + "urdf/panda_arm_hand.urdf", "panda_link0", "panda_hand_tcp");
	ASSERT_TRUE(chain.valid());
	ASSERT_EQ(chain.joints(), 7u);
	for (const auto& q : pandaConfigurations)
		expectSamePose(chain.pose(q), modifiedDh(pandaDh, q) * shift(0, 0, pandaFlange) * rotZ(-M_PI / 4) * shift(0, 0, 0.1034),
			describe(q));
}

// base_link follows the ROS convention: half a turn about Z from the
// controller's base frame, which the DH tables use; tool0 is the DH tool frame.
TEST(EmbeddedKinematics, UrArmsMatchTheirPublishedDhTables)
{
	// The arms differ only in these six lengths; the alphas are the same for each arm and are set
	// in the table below.
	const struct
	{
		std::string arm;
		double d1, a2, a3, d4, d5, d6;
	} arms[] = {{"ur5", 0.089159, -0.425, -0.39225, 0.10915, 0.09465, 0.0823},
		{"ur5e", 0.1625, -0.425, -0.3922, 0.1333, 0.0997, 0.0996}, {"ur10", 0.1273, -0.612, -0.5723, 0.163941, 0.1157, 0.0922},
		{"ur10e", 0.1807, -0.6127, -0.57155, 0.17415, 0.11985, 0.11655}};
	// -1.5707 is slightly short of -π/2, and the last configuration includes angles beyond ±π.
	const std::vector<std::vector<double>> configurations = {
		{0, 0, 0, 0, 0, 0},
		{0, -1.5707, 0, -1.5707, 0, 0},
		{1.54, -1.62, 1.4, -1.2, -1.6, -0.11},
		{-4.0, 0.7, -2.9, 5.1, 2.2, -6.0},
	};
	for (const auto& arm : arms)
	{
		const std::vector<DhRow> table = {
			{0, arm.d1, M_PI / 2}, {arm.a2, 0, 0}, {arm.a3, 0, 0}, {0, arm.d4, M_PI / 2}, {0, arm.d5, -M_PI / 2}, {0, arm.d6, 0}};
		UrdfChain chain(urDirectory + "urdf/" + arm.arm + "/" + arm.arm + ".urdf", "base_link", "tool0");
		ASSERT_TRUE(chain.valid()) << arm.arm;
		ASSERT_EQ(chain.joints(), 6u);
		for (const auto& q : configurations)
			expectSamePose(chain.pose(q), rotZ(M_PI) * standardDh(table, q), arm.arm + " " + describe(q));
	}
}
