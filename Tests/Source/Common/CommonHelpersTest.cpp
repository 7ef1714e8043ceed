/*
 * Tests the shared robotics helpers: an L-infinity matrix error that switches between relative and
 * absolute, scaling, rate conversion and blending of rigid poses, and URDF and tf poses turned
 * into 4x4 matrices in millimetres. It also covers copies between Eigen vectors and KDL joint
 * arrays, soft real-time scheduling and the real-time kernel check. The checks use tables or
 * worked examples with exact numbers. The scheduling tests run on a separate thread or in a child
 * process, so a change of priority, limit or user id cannot reach the test runner.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <cstdlib>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <kdl/jntarray.hpp>
#include <urdf_model/pose.h>

#include "Source/Common/Common.h"

using namespace Kestrova::Robotics;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Wraps one value as a 1x1 matrix for the lInfError table.
Eigen::MatrixXd scalar(double value)
{
	return Eigen::MatrixXd::Constant(1, 1, value);
}

// Rotation by angle about the normalized axis, plus the given translation.
Eigen::Isometry3d pose(double angle, const Eigen::Vector3d& axis, const Eigen::Vector3d& translation)
{
	Eigen::Isometry3d result = Eigen::Isometry3d::Identity();
	result.linear() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
	result.translation() = translation;
	return result;
}

}  // namespace

TEST(CommonHelpers, LInfErrorIsRelativeAboveTheThresholdAndAbsoluteBelow)
{
	struct Case
	{
		Eigen::MatrixXd a, b;
		double threshold;
		// Empty when either matrix holds a NaN.
		std::optional<double> error;
		bool equal;
	};
	// Entries above the threshold are compared relatively, dividing by the smaller magnitude: 1000
	// in the first row, and 6 in the last, where |8 - 6| = 2 gives 2/6. Below the threshold the
	// plain difference is used, as the 1 in the second row shows. The result is the maximum over
	// entries. Equality needs the error strictly below the threshold, so 0.001 against 0.001 and 0
	// against 0 fail.
	std::vector<Case> cases = {
		{scalar(1000), scalar(1001), 1, 1.0 / 1000, true},
		{scalar(1000), scalar(1001), 2000, 1.0, true},
		{scalar(1000), scalar(1001), 0.001, 1.0 / 1000, false},
		{scalar(0), scalar(0.5), 0.5, 0.5, false},
		{scalar(notANumber), scalar(1), 1, std::nullopt, false},
		{scalar(1), scalar(notANumber), 1, std::nullopt, false},
		{Eigen::MatrixXd::Zero(2, 2), Eigen::MatrixXd::Zero(2, 2), 1e-9, 0.0, true},
		{Eigen::MatrixXd::Zero(2, 2), Eigen::MatrixXd::Zero(2, 2), 0, 0.0, false},
		{(Eigen::MatrixXd(2, 2) << 1, -4, 2, 8).finished(), (Eigen::MatrixXd(2, 2) << 1, -4.5, 2, 6).finished(), 1, 2.0 / 6,
			true},
	};
	for (size_t i = 0; i < cases.size(); ++i)
	{
		const auto& c = cases[i];
		auto error = lInfError(c.a, c.b, c.threshold);
		ASSERT_EQ(error.has_value(), c.error.has_value()) << "case " << i;
		if (error)
		{
			EXPECT_DOUBLE_EQ(*error, *c.error) << "case " << i;
		}
		EXPECT_EQ(lInfErrorAreEqual(c.a, c.b, c.threshold), c.equal) << "case " << i;
	}

	// Random entries lie within [-1, 1], below threshold 10, so the 0.25 shift inside the 2x2
	// block counts as an absolute error; block expressions are accepted too.
	Eigen::MatrixXd big = Eigen::MatrixXd::Random(4, 4);
	Eigen::MatrixXd shifted = big;
	shifted(2, 1) += 0.25;
	EXPECT_DOUBLE_EQ(*lInfError(big.block(1, 1, 2, 2), shifted.block(1, 1, 2, 2), 10), 0.25);
}

TEST(CommonHelpers, ScaleDisplacementScalesTheAngleAboutTheSameAxis)
{
	Eigen::Isometry3d quarterTurn = pose(M_PI / 2, Eigen::Vector3d::UnitZ(), {10, 0, 0});
	// Translation is multiplied by the first factor and the angle by the second: 10 mm becomes 20,
	// and a quarter turn becomes an eighth.
	Eigen::Isometry3d scaled = scaleDisplacement(2, 0.5, quarterTurn);
	EXPECT_TRUE(scaled.isApprox(pose(M_PI / 4, Eigen::Vector3d::UnitZ(), {20, 0, 0}), 1e-12));
	EXPECT_EQ(scaled.matrix().row(3), Eigen::RowVector4d(0, 0, 0, 1));

	// The expected pi/4 about -z shows that 3pi/2 about z is read as pi/2 about -z before halving,
	// not as 3pi/4 about z.
	Eigen::Isometry3d threeQuarterTurn = pose(3 * M_PI / 2, Eigen::Vector3d::UnitZ(), Eigen::Vector3d::Zero());
	EXPECT_TRUE(scaleDisplacement(1, 0.5, threeQuarterTurn)
					.isApprox(pose(M_PI / 4, -Eigen::Vector3d::UnitZ(), Eigen::Vector3d::Zero()), 1e-12));

	EXPECT_TRUE(scaleDisplacement(3, 3, Eigen::Isometry3d::Identity()).isApprox(Eigen::Isometry3d::Identity()));
}

TEST(CommonHelpers, VelocitiesAreDisplacementsPerSecond)
{
	Eigen::Vector3d axis = Eigen::Vector3d(1, 2, 3).normalized();
	Eigen::Isometry3d displacement = pose(0.01, axis, {1, 0, 0});
	// With 10 as the first argument, angle and translation are both multiplied by 100 (0.01 rad to
	// 1 rad, 1 to 100), and computeDisplacement divides back.
	Eigen::Isometry3d velocity = computeVelocity(10, displacement);
	EXPECT_TRUE(velocity.isApprox(pose(1.0, axis, {100, 0, 0}), 1e-12));
	EXPECT_TRUE(computeDisplacement(10, velocity).isApprox(displacement, 1e-12));

	// An angle rate above pi rad/s wraps inside the rotation matrix and is lost.
	Eigen::Isometry3d fast = pose(0.04, axis, Eigen::Vector3d::Zero());
	// Multiplying by 100 turns 0.04 rad into 4 rad, beyond pi.
	EXPECT_FALSE(computeDisplacement(10, computeVelocity(10, fast)).isApprox(fast, 1e-6));
}

TEST(CommonHelpers, ExponentialSmoothingBlendsTwoPoses)
{
	Eigen::Isometry3d first = pose(0.6, Eigen::Vector3d::UnitX(), {10, 20, 30});
	Eigen::Isometry3d second = pose(-0.2, Eigen::Vector3d::UnitY(), {-4, 0, 8});
	// The weight applies to the first pose: 1 returns it and 0 returns the second.
	EXPECT_TRUE(exponentialSmoothing(1, first, second).isApprox(first, 1e-12));
	EXPECT_TRUE(exponentialSmoothing(0, first, second).isApprox(second, 1e-12));

	Eigen::Isometry3d a = pose(0.4, Eigen::Vector3d::UnitZ(), {10, 0, 0});
	Eigen::Isometry3d b = pose(0.8, Eigen::Vector3d::UnitZ(), {0, 20, 0});
	// Weight 0.25 gives 0.25*0.4 + 0.75*0.8 = 0.7 rad and 0.25*(10,0,0) + 0.75*(0,20,0) =
	// (2.5,15,0).
	EXPECT_TRUE(exponentialSmoothing(0.25, a, b).isApprox(pose(0.7, Eigen::Vector3d::UnitZ(), {2.5, 15, 0}), 1e-12));

	// A NaN weight yields identity rather than a NaN-filled pose.
	EXPECT_TRUE(exponentialSmoothing(notANumber, first, second).isApprox(Eigen::Isometry3d::Identity()));
}

TEST(CommonHelpers, PosesConvertToMillimetreMatrices)
{
	urdf::Pose shifted;
	shifted.position = urdf::Vector3(0.1, 0, 0);
	Eigen::Matrix4d expected = Eigen::Matrix4d::Identity();
	expected(0, 3) = 100;
	// Positions are in metres and come out in millimetres: 0.1 becomes 100.
	EXPECT_TRUE(urdfPoseToKestrovaMatrix(shifted).isApprox(expected));

	Eigen::Quaterniond rotation(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, -1, 2).normalized()));
	urdf::Pose rotated;
	rotated.position = urdf::Vector3(0.001, -0.002, 0.5);
	// urdf::Rotation takes x, y, z, w, the same order the tf variant reads from its Vector4d, so
	// both conversions must agree.
	rotated.rotation = urdf::Rotation(rotation.x(), rotation.y(), rotation.z(), rotation.w());
	Eigen::Matrix4d fromUrdf = urdfPoseToKestrovaMatrix(rotated);
	EXPECT_TRUE((fromUrdf.topLeftCorner<3, 3>().isApprox(rotation.toRotationMatrix(), 1e-12)));
	EXPECT_TRUE((fromUrdf.topRightCorner<3, 1>().isApprox(Eigen::Vector3d(1, -2, 500), 1e-12)));
	EXPECT_EQ(fromUrdf.row(3), Eigen::RowVector4d(0, 0, 0, 1));

	Eigen::Matrix4d fromTf =
		tfPoseToKestrovaMatrix({0.001, -0.002, 0.5}, Eigen::Vector4d(rotation.x(), rotation.y(), rotation.z(), rotation.w()));
	EXPECT_TRUE(fromTf.isApprox(fromUrdf, 1e-15));
}

TEST(CommonHelpers, JointVectorsAndKDLArraysCopyElementWise)
{
	Eigen::VectorXd q(3);
	q << 0.5, -1, 250;
	KDL::JntArray array(7);
	// Each copy resizes its target to the source length: 7 to 3 here, then 1 to 3 and 9 to 3
	// below.
	vectorToJointArray(q, array);
	ASSERT_EQ(array.rows(), 3u);
	EXPECT_EQ(array(2), 250);

	KDL::JntArray wrongSize(1);
	jointQuantityToKDLArray(q, wrongSize);
	ASSERT_EQ(wrongSize.rows(), 3u);
	EXPECT_EQ(wrongSize(0), 0.5);

	Eigen::VectorXd back(9);
	jointArrayToVector(array, back);
	EXPECT_EQ(back, q);
}

TEST(CommonHelpers, SoftRealtimeEitherSucceedsOrReportsWithoutSideEffects)
{
	// A thread of its own, so that a success leaves the test runner's scheduling alone.
	std::thread worker([] {
		int policyBefore = 0;
		sched_param parametersBefore{};
		pthread_getschedparam(pthread_self(), &policyBefore, &parametersBefore);

		// Stderr is captured because a success must print nothing and a failure must print a
		// message.
		testing::internal::CaptureStderr();
		bool realtime = makeCurrentThreadSoftRealtime();
		std::string reported = testing::internal::GetCapturedStderr();

		int policyAfter = 0;
		sched_param parametersAfter{};
		pthread_getschedparam(pthread_self(), &policyAfter, &parametersAfter);
		// Success means FIFO at its highest priority. A failure must leave policy and priority
		// unchanged and print the fixed first line plus more than one further character of reason.
		if (realtime)
		{
			EXPECT_EQ(policyAfter, SCHED_FIFO);
			EXPECT_EQ(parametersAfter.sched_priority, sched_get_priority_max(SCHED_FIFO));
			EXPECT_EQ(reported, "");
		}
		else
		{
			EXPECT_EQ(policyAfter, policyBefore);
			EXPECT_EQ(parametersAfter.sched_priority, parametersBefore.sched_priority);
			EXPECT_EQ(reported.rfind("Could not set highest scheduling priority for the current thread\n", 0), 0u) << reported;
			EXPECT_GT(
				reported.size(), std::string("Could not set highest scheduling priority for the current thread\n").size() + 1);
		}
	});
	worker.join();
}

namespace {

// Gives up every privilege to raise the priority, tries anyway and exits with 0
// when the attempt failed and left the thread's scheduling as it was.
[[noreturn]] void tryRealtimeWithoutPrivileges()
{
	// A zero RLIMIT_RTPRIO bars unprivileged processes from real-time priorities. As root the
	// process also drops to another user, since root could raise the priority anyway. Exit 3 means
	// that drop failed.
	rlimit noRealtime{0, 0};
	setrlimit(RLIMIT_RTPRIO, &noRealtime);
	if (getuid() == 0 && setresuid(65534, 65534, 65534) != 0)
		std::_Exit(3);
	int policyBefore = 0;
	sched_param parametersBefore{};
	pthread_getschedparam(pthread_self(), &policyBefore, &parametersBefore);
	bool realtime = makeCurrentThreadSoftRealtime();
	int policyAfter = 0;
	sched_param parametersAfter{};
	pthread_getschedparam(pthread_self(), &policyAfter, &parametersAfter);
	bool unchanged = policyAfter == policyBefore && parametersAfter.sched_priority == parametersBefore.sched_priority;
	// _Exit ends the process at once; the code is 0 only if the call failed and changed nothing.
	std::_Exit(!realtime && unchanged ? 0 : 1);
}

}  // namespace

TEST(CommonHelpers, SoftRealtimeWithoutPrivilegesReportsAndChangesNothing)
{
	// EXPECT_EXIT runs the function in a child process, so the lowered limit and user id stay
	// there. Stderr must be exactly the fixed line followed by the system's text for a permission
	// error.
	EXPECT_EXIT(tryRealtimeWithoutPrivileges(), ::testing::ExitedWithCode(0),
		"^Could not set highest scheduling priority for the current thread\nOperation not permitted\n$");
}

TEST(CommonHelpers, RealtimeKernelFollowsTheKernelFlag)
{
	std::ifstream flag("/sys/kernel/realtime");
	int value = 0;
	// True is expected only when the flag file opens and reads the integer 1; a missing file means
	// false.
	bool expected = flag && (flag >> value) && value == 1;
	EXPECT_EQ(hasRealtimeKernel(), expected);
}
