/*
 * Checks the conversion of a recorded tracking sequence into a resampled one: the poses are
 * interpolated as a smooth curve through the rigid transforms and sampled at a fixed parameter
 * step. The counts below show a parameter length of 2 for each gap between distinct poses: 201
 * samples at step 0.01 for one gap, 401 for two. The tests cover end poses and sample counts, too
 * few poses for all three interpolator variants, world poses, repeated poses, rotations near a
 * half turn that the chart cannot hold, rejection of non-rigid matrices, and the exact times
 * sequenceSampleTimes returns. Log output is captured per case so error texts can be compared.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Source/MotionPlanning/Interval.h"
#include "Source/MotionPlanning/TrackingSequenceInterpolation.h"

#include <Eigen/Geometry>

#include <cmath>

using namespace Kestrova;

namespace {

// Log category of the interpolator's errors; the too-few-poses test filters captured texts by it.
const char* const interpolatorCategory = "Robotics.MotionPlanning.Polynomial.TrackingSequenceInterpolator";

// Builds a rigid 4x4 pose: a rotation by angle about the normalised axis, then the translation t.
Eigen::Matrix4d poseMatrix(const Eigen::Vector3d& t, double angle = 0.0, const Eigen::Vector3d& axis = Eigen::Vector3d::UnitZ())
{
	Eigen::Isometry3d T = Eigen::Isometry3d::Identity();
	T.linear() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
	T.translation() = t;
	return T.matrix();
}

TrackingSequence sequenceOf(const std::vector<Eigen::Matrix4d>& poses, const std::string& name = "recorded")
{
	TrackingSequence sequence(name);
	double time = 100.0;
	for (const Eigen::Matrix4d& p : poses)
	{
		// Time is raised before each add, so the stamps are 133, 166, 199 and so on.
		sequence.add(p, time += 33.0);
	}
	return sequence;
}

// True for an empty sequence, since no matrix is checked.
bool allFinite(const TrackingSequence& sequence)
{
	for (int i = 0; i < sequence.size(); ++i)
	{
		if (!sequence.matrix(i).allFinite())
		{
			return false;
		}
	}
	return true;
}

}  // namespace

// A 10 mm translation: 201 poses at the parameter values 0, 0.01, ..., 2, from the
// first pose to the second, moving along x only and at rest at both ends.
TEST(TrackingSequenceInterpolationTest, TwoPosesGive201Samples)
{
	const TrackingSequence input = sequenceOf({poseMatrix({0, 0, 0}), poseMatrix({10, 0, 0})});
	const auto output = trackingSequenceInterpolator(input, 0.01);
	ASSERT_TRUE(output);
	ASSERT_EQ(output->size(), 201);
	// The output sequence does not inherit the input name.
	EXPECT_EQ(output->name(), "");
	EXPECT_LT((output->matrix(0) - input.matrix(0)).norm(), 1e-12);
	EXPECT_LT((output->matrix(200) - input.matrix(1)).norm(), 1e-12);
	// Parameter 1.0 is the middle of [0, 2]; with rest at both ends the motion is symmetric, so x
	// is half of 10.
	EXPECT_NEAR(output->matrix(100)(0, 3), 5.0, 1e-12);
	for (int i = 1; i < output->size(); ++i)
	{
		const Eigen::Matrix4d step = output->matrix(i) - output->matrix(i - 1);
		EXPECT_GE(step(0, 3), 0.0) << i;
		// Only the translation column changes between samples, since both poses share the identity
		// rotation.
		EXPECT_TRUE(step.leftCols<3>().isZero(0.0)) << i;
	}
	// Uniform motion would move 10 / 200 = 0.05 per sample; starting from rest, the first step is
	// below 0.01.
	EXPECT_LT(output->matrix(1)(0, 3), 0.01);
	// The recorded time stamps are not carried over.
	EXPECT_NE(output->timestamp(0), input.timestamp(0));
}

TEST(TrackingSequenceInterpolationTest, SamplingStep)
{
	const TrackingSequence input = sequenceOf({poseMatrix({0, 0, 0}), poseMatrix({3, 4, 0}, 0.4)});
	// A zero step gives a valid but empty sequence rather than an error.
	const auto none = trackingSequenceInterpolator(input, 0.0);
	ASSERT_TRUE(none);
	EXPECT_EQ(none->size(), 0);
	// A step of 5 is longer than the parameter range [0, 2], so only the two ends are sampled.
	const auto ends = trackingSequenceInterpolator(input, 5.0);
	ASSERT_TRUE(ends);
	ASSERT_EQ(ends->size(), 2);
	EXPECT_LT((ends->matrix(1) - input.matrix(1)).norm(), 1e-12);
}

TEST(TrackingSequenceInterpolationTest, TooShortOrUnavailable)
{
	// An empty sequence and a one-pose sequence: each of the three variants must refuse it and log
	// the same error, three texts in all.
	for (const TrackingSequence& input : {sequenceOf({}), sequenceOf({poseMatrix({1, 2, 3})})})
	{
		Log::ScopedCapture capture;
		EXPECT_FALSE(trackingSequenceInterpolator(input, 0.01));
		EXPECT_FALSE(trackingSequenceInterpolatorWithMinVelInChart(input, 0.01));
		EXPECT_FALSE(trackingSequenceInterpolatorWithMinVelJerkInChart(input, 1.0, 0.01));
		EXPECT_EQ(capture->texts(Log::Error, interpolatorCategory),
			std::vector<std::string>(3, "Cannot interpolate just one waypoints. We need at least two waypoints."));
	}
	Log::ScopedCapture capture;
	const TrackingSequence two = sequenceOf({poseMatrix({0, 0, 0}), poseMatrix({1, 0, 0})});
	// With two poses the two chart variants still return nothing, yet they log nothing at all.
	EXPECT_FALSE(trackingSequenceInterpolatorWithMinVelInChart(two, 0.01));
	EXPECT_FALSE(trackingSequenceInterpolatorWithMinVelJerkInChart(two, 1.0, 0.01));
	EXPECT_TRUE(capture->records().empty());
}

// The world poses are interpolated: the input sequence's own matrix applies.
TEST(TrackingSequenceInterpolationTest, InterpolatesWorldPoses)
{
	TrackingSequence input = sequenceOf({poseMatrix({0, 0, 0}), poseMatrix({10, 0, 0}, 0.3)});
	input.setMatrixToWorld(poseMatrix({0, 0, 100}));
	// The ends are compared against input.matrix(i), the poses as the input reports them once the
	// world matrix is set.
	const auto output = trackingSequenceInterpolator(input, 0.5);
	ASSERT_TRUE(output);
	EXPECT_LT((output->matrix(0) - input.matrix(0)).norm(), 1e-12);
	EXPECT_LT((output->matrix(output->size() - 1) - input.matrix(1)).norm(), 1e-12);
}

// A stationary probe repeats poses: they are passed through once, not turned into NaN.
TEST(TrackingSequenceInterpolationTest, RepeatedPosesAreInterpolatedOnce)
{
	// Consecutive repeats collapse to three distinct poses, two gaps, parameter 0 to 4, so 401
	// samples at step 0.01.
	const TrackingSequence input = sequenceOf(
		{poseMatrix({0, 0, 0}), poseMatrix({0, 0, 0}), poseMatrix({4, 0, 0}), poseMatrix({4, 0, 0}), poseMatrix({4, 3, 0})});
	const auto output = trackingSequenceInterpolator(input, 0.01);
	ASSERT_TRUE(output);
	EXPECT_EQ(output->size(), 401);
	EXPECT_TRUE(allFinite(*output));
	EXPECT_LT((output->matrix(output->size() - 1) - input.matrix(4)).norm(), 1e-12);

	// Two equal poses still give the range [0, 2]: at step 0.5 that is 5 samples, each equal to
	// the pose.
	const auto still = trackingSequenceInterpolator(sequenceOf({poseMatrix({1, 1, 1}, 0.2), poseMatrix({1, 1, 1}, 0.2)}), 0.5);
	ASSERT_TRUE(still);
	EXPECT_EQ(still->size(), 5);
	EXPECT_LT((still->matrix(2) - poseMatrix({1, 1, 1}, 0.2)).norm(), 1e-12);
}

// A probe flipped by (nearly) half a turn: the rotation on the way cannot be
// represented in the chart; the result is an error, never NaN poses.
TEST(TrackingSequenceInterpolationTest, HalfTurnIsAnErrorNotNaN)
{
	// An exact half turn, one just below it, and 3.12 rad about the normalised (1, 1, 0) axis must
	// all fail; 3.0 rad below succeeds, so the chart's limit lies between the two.
	for (double angle : {M_PI, M_PI - 1e-7, 3.12})
	{
		Log::ScopedCapture capture;
		const TrackingSequence input = sequenceOf({poseMatrix({0, 0, 0}), poseMatrix({10, 0, 0}, angle, {1, 1, 0})});
		const auto output = trackingSequenceInterpolator(input, 0.01);
		EXPECT_FALSE(output) << angle;
		EXPECT_GE(capture->countContaining("Cannot compute Rotation, the rotation is large."), 1u) << angle;
		// The evaluation error must appear exactly once per case: the interpolation stops at the
		// first pose it cannot compute.
		EXPECT_EQ(capture->countContaining("Cannot evaluate the interpolated pose at parameter "), 1u) << angle;
	}
	// Just inside the chart's range the interpolation works.
	const auto output =
		trackingSequenceInterpolator(sequenceOf({poseMatrix({0, 0, 0}), poseMatrix({10, 0, 0}, 3.0, {1, 1, 0})}), 0.01);
	ASSERT_TRUE(output);
	EXPECT_TRUE(allFinite(*output));
}

TEST(TrackingSequenceInterpolationTest, PosesThatAreNotRigidAreRefused)
{
	Eigen::Matrix4d scaled = poseMatrix({1, 0, 0});
	scaled.topLeftCorner<3, 3>() *= 1.01;
	Eigen::Matrix4d sheared = poseMatrix({1, 0, 0});
	sheared(0, 1) = 0.2;
	Eigen::Matrix4d reflected = poseMatrix({1, 0, 0});
	reflected(2, 2) = -1.0;
	Eigen::Matrix4d projective = poseMatrix({1, 0, 0});
	projective(3, 0) = 0.5;
	Eigen::Matrix4d notANumber = poseMatrix({1, 0, 0});
	notANumber(0, 0) = std::nan("");
	// Each bad matrix sits at index 1, between two good poses, so the error must name Pose 1.
	for (const Eigen::Matrix4d& bad : {scaled, sheared, reflected, projective, notANumber})
	{
		Log::ScopedCapture capture;
		EXPECT_FALSE(trackingSequenceInterpolator(sequenceOf({poseMatrix({0, 0, 0}), bad, poseMatrix({2, 0, 0})}), 0.01)) << bad;
		EXPECT_EQ(capture->countContaining("Pose 1 of the sequence is not a rigid transform"), 1u) << bad;
	}
	// Rounding within the tolerance is accepted.
	Eigen::Matrix4d nearlyRigid = poseMatrix({1, 0, 0}, 0.3);
	// A 1e-9 change in one rotation entry stays within the rigidity tolerance.
	nearlyRigid(0, 0) += 1e-9;
	EXPECT_TRUE(trackingSequenceInterpolator(sequenceOf({poseMatrix({0, 0, 0}), nearlyRigid}), 0.01));
}

TEST(TrackingSequenceInterpolationTest, SampleTimesEndOnceAtTheRightEnd)
{
	using Robotics::MotionPlanning::Interval;
	struct Case
	{
		double length;
		double step;
		std::vector<double> expected;
	};
	const std::vector<Case> cases{
		// 0.1 * 3 rounds above 0.3, so the grid point 3 * 0.1 lands exactly on the right end.
		{0.1 * 3, 0.1, {0.0, 0.1, 0.2, 0.1 * 3}},
		{1.0, 0.3, {0.0, 0.3, 0.6, 0.8999999999999999, 1.0}},
		{1.0, 0.5, {0.0, 0.5, 1.0}},
		{0.0, 0.5, {0.0}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(sequenceSampleTimes(Interval(0.0, c.length), c.step), c.expected) << c.length << " / " << c.step;
}
