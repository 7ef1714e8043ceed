/*
 * Checks the direct-kinematics operator, which maps a chain's joint vector to the tip pose and a
 * 6-row Jacobian, and its polynomial form, which applies it at every collocation point. A
 * one-joint arm built in code gives figures that can be worked by hand. The embedded seven-joint
 * description is compared with RobotSolver's chain kinematics and with finite differences.
 * Unusable descriptions must log an error and leave an operator with no variables whose
 * evaluations fail. The evaluate helper gets the pose and the Jacobian from one call.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Common/IO.h"
#include "Source/Model/RobotSolver.h"
#include "Source/MotionPlanning/DirectKinematics.h"
#include "Tests/Source/ModelSolvers/SolverFixtures.h"
#include "Tests/TestSupport/TestRobotDescription.h"

#include <cmath>

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::MotionPlanning;
namespace Opt = Kestrova::Robotics::MotionPlanning::Optimization;

namespace {

// Log category of the operator's errors; the failure cases match captured records against it.
const char* const kinematicsCategory = "Robotics.MotionPlanning.DirectKinematics";

/// base -shoulder(z)-> upper, 0.3 m along x to tip, and a finger joint beyond the tip.
const std::string armWithFinger = [] {
	// Worked figures: the shoulder sits 0.1 up z and the tip 0.3 along the upper link's x, so q =
	// 0 puts the tip at (0.3, 0, 0.1) and q = pi/2 at (0, 0.3, 0.1).
	Kestrova::Testing::TestRobotDescription robot("arm");
	robot.links({"base", "upper", "tip", "finger"});
	robot.revolute("shoulder", "base", "upper").at("0 0 0.1").limits(-3, 3);
	robot.fixed("upper_tip", "upper", "tip").at("0.3 0 0");
	robot.prismatic("finger_slide", "tip", "finger").along("0 1 0").limits(0, 0.04);
	return robot.urdf();
}();

/// Text of the embedded description repository; the robot-model fixtures, loaded
/// first, have registered its path handlers.
std::string embedded(const std::string& path)
{
	// A failed read records a test failure naming the path and returns an empty text, so the test
	// goes on instead of dereferencing nothing.
	const auto bytes = IO::readFile("robres://" + path);
	EXPECT_TRUE(bytes) << path;
	return bytes ? bytes->toString() : std::string();
}

bool evaluate(const DirectKinematics& dk, const Eigen::VectorXd& q, Eigen::Isometry3d& pose, Opt::DenseMatrix& J)
{
	// Zero-filling gives J six rows by one column per joint, the shape the view hands to the
	// operator; entries the operator leaves alone stay zero.
	J = Opt::DenseMatrix::Zero(6, q.size());
	Opt::DenseJacobianRef JView(J);
	return dk.valueAndDifferential(q, pose, JView);
}

}  // namespace

// Joint values in radians, the pose in the URDF's metres; the joint beyond the tip is no variable.
TEST(DirectKinematicsTest, SingleRevoluteJointFigures)
{
	// The chain ends at tip, so the prismatic finger beyond it adds no variable and the domain has
	// one dimension.
	const DirectKinematics dk(armWithFinger, "base", "tip");
	ASSERT_EQ(dk.domainDimension(), 1);
	EXPECT_EQ(dk.codomainDimension(), 6);
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	Opt::DenseMatrix J;
	ASSERT_TRUE(evaluate(dk, Eigen::VectorXd::Zero(1), pose, J));
	EXPECT_LT((pose.translation() - Eigen::Vector3d(0.3, 0, 0.1)).norm(), 1e-15);
	Eigen::Matrix<double, 6, 1> column;
	// Rows are [dt; dw]. Turning about z with the tip at r = (0.3, 0, 0) from the axis gives dt =
	// z x r = (0, 0.3, 0) and dw = (0, 0, 1).
	column << 0, 0.3, 0, 0, 0, 1;
	EXPECT_LT((J.col(0) - column).norm(), 1e-15);

	ASSERT_TRUE(evaluate(dk, Eigen::VectorXd::Constant(1, M_PI / 2), pose, J));
	EXPECT_LT((pose.translation() - Eigen::Vector3d(0, 0.3, 0.1)).norm(), 1e-15);
	// At pi/2 the tip offset is r = (0, 0.3, 0), so z x r = (-0.3, 0, 0).
	column << -0.3, 0, 0, 0, 0, 1;
	EXPECT_LT((J.col(0) - column).norm(), 1e-15);
}

TEST(DirectKinematicsTest, UnusableDescriptionsFailWithMessages)
{
	struct Case
	{
		std::string urdf;
		std::string tip;
		std::string message;
	};
	// A tip link the description lacks fails at the chain step; truncated XML fails at loading.
	const Case cases[] = {
		{armWithFinger, "nowhere", "Could not get the chain base->nowhere"},
		{"<robot", "tip", "Cannot load urdf"},
	};
	for (const Case& c : cases)
	{
		Log::ScopedCapture capture;
		const DirectKinematics dk(c.urdf, "base", c.tip);
		EXPECT_TRUE(capture->contains(Log::Error, kinematicsCategory, c.message)) << c.message;
		EXPECT_EQ(dk.domainDimension(), 0);
		// Copying logs the same error a second time, hence the count of two below.
		const DirectKinematics copy(dk);
		EXPECT_EQ(capture->countContaining(c.message), 2u) << c.message;
		Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
		// A failed evaluation must leave the caller's pose unchanged.
		EXPECT_FALSE(copy.value(Eigen::VectorXd::Zero(1), pose));
		EXPECT_TRUE(pose.isApprox(Eigen::Isometry3d::Identity()));
	}
	Log::ScopedCapture capture;
	const DirectKinematics dk(armWithFinger, "base", "tip");
	Eigen::Isometry3d pose;
	// Two values for a one-joint chain are refused, with a single message naming both sizes.
	EXPECT_FALSE(dk.value(Eigen::VectorXd::Zero(2), pose));
	EXPECT_EQ(capture->countContaining("the chain base->tip has 1 joints, the joint vector 2 values"), 1u);
}

// On the embedded Panda with its hand the chain to the flange has seven joints
// (the fingers are not variables) and agrees with the robot model's kinematics.
TEST(DirectKinematicsTest, PandaAgreesWithTheRobotModel)
{
	// Robot-model fixture for the same description, the reference that the operator is checked
	// against.
	const RobotTree& tree = Robotics::Testing::pandaHandTree();
	const DirectKinematics dk(
		embedded("Robots/franka/franka_description/urdf/panda_arm_hand.urdf"), "panda_link0", "panda_link8");
	ASSERT_EQ(dk.domainDimension(), 7);
	RobotSolver solver(&tree);
	const auto chain = tree.getChain("panda_link0", "panda_link8");
	ASSERT_TRUE(chain);

	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	Opt::DenseMatrix J;
	ASSERT_TRUE(evaluate(dk, Eigen::VectorXd::Zero(7), pose, J));
	// Reference tip position at the zero configuration, to 1e-12.
	EXPECT_LT((pose.translation() - Eigen::Vector3d(0.088, 0, 0.926)).norm(), 1e-12);

	for (unsigned int seed : {1u, 2u, 3u})
	{
		Eigen::VectorXd q = Eigen::VectorXd::Zero(7);
		for (int i = 0; i < 7; ++i)
		{
			// Fixed joint angles in [-1, 1] rad, different for each seed, so the runs repeat
			// exactly.
			q[i] = std::sin(1.7 * (i + 1) * seed);
		}
		ASSERT_TRUE(evaluate(dk, q, pose, J));
		const auto expected = solver.chainFkPos(*chain, q, -1);
		ASSERT_TRUE(expected) << expected.error().message();
		EXPECT_LT((pose.matrix() - expected->matrix()).norm(), 1e-12) << seed;
		const auto expectedJ = solver.chainJac(*chain, q);
		ASSERT_TRUE(expectedJ) << expectedJ.error().message();
		EXPECT_LT((Eigen::MatrixXd(J) - *expectedJ).norm(), 1e-12) << seed;

		// The columns are derivatives in the tangent coordinates [dt; dw].
		const double h = 1e-7;
		for (int k = 0; k < 7; ++k)
		{
			Eigen::VectorXd qh = q;
			qh[k] += h;
			Eigen::Isometry3d moved;
			ASSERT_TRUE(dk.value(qh, moved));
			// R' R^T is the small left rotation exp([dw]x). Its angle times its axis, divided by
			// h, estimates dw with the same convention as the Jacobian's rows.
			const Eigen::AngleAxisd turn(moved.linear() * pose.linear().transpose());
			Eigen::Matrix<double, 6, 1> difference;
			difference << (moved.translation() - pose.translation()) / h, turn.angle() * turn.axis() / h;
			// The forward difference has an error of order h, hence the loose 1e-5 bound.
			EXPECT_LT((difference - J.col(k)).norm(), 1e-5) << seed << " " << k;
		}
	}
}

TEST(DirectKinematicsTest, PolynomialDirectKinematicsLiftsEveryCollocationPoint)
{
	// Two intervals with three collocation points each give six points: 6 joint values in and 6 x
	// 6 = 36 pose coordinates out.
	const PolynomialDirectKinematics lift(armWithFinger, "base", "tip", 2, 3);
	EXPECT_EQ(lift.domainDimension(), 6);
	EXPECT_EQ(lift.codomainDimension(), 36);
	const Polynomial q = Polynomial::random(2, 3, 1);
	SE3::PolynomialSE3 poses(2, 3);
	Opt::SparseMatrix J = lift.differentialSparsityStructure();
	// Each point's six rows depend only on that point's joint value, so there are 36 non-zeros.
	EXPECT_EQ(J.nonZeros(), 36);
	Opt::SparseJacobianRef JView(J);
	ASSERT_TRUE(lift.valueAndDifferential(q, poses, JView));
	ASSERT_EQ(poses.poses.size(), 6u);
	const Eigen::MatrixXd dense(J);
	for (std::size_t k = 0; k < 6; ++k)
	{
		// Joint value at the k-th collocation point; the expected pose and column are those of the
		// single-joint test at this angle.
		const double angle = (*q.point(k))[0];
		EXPECT_LT(
			(poses.poses[k].translation() - Eigen::Vector3d(0.3 * std::cos(angle), 0.3 * std::sin(angle), 0.1)).norm(), 1e-15);
		Eigen::Matrix<double, 6, 1> column;
		column << -0.3 * std::sin(angle), 0.3 * std::cos(angle), 0, 0, 0, 1;
		// Point k's 6 x 1 block sits at row 6k, column k.
		EXPECT_LT((dense.block(6 * static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k), 6, 1) - column).norm(), 1e-15);
	}
}
