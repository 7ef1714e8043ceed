/*
 * Checks the tracking-sequence algorithms. SE3Interpolator is created only for a list holding
 * exactly one tracking sequence and is configured by an interpolationMethod choice and k; of its
 * methods, only BSpline succeeds here. RandomTrackingSequence can be created from any list and
 * adds random poses at each compute until its output is taken. Helpers build sequences of pure x
 * translations, take the single output sequence, and set the method through Properties. Taking the
 * output again yields an empty sequence. A failed compute leaves no output item at all, except for
 * too few poses, which still gives one empty sequence.
 */
#include <gtest/gtest.h>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Source/MotionPlanning/Algorithms/TrackingSequenceAlgorithms.h"

#include <memory>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;

namespace {

const char* const algorithmsCategory = "Robotics.MotionPlanning.Algorithms";

TrackingSequence sequenceOfTranslations(int count)
{
	TrackingSequence sequence("recorded");
	for (int i = 0; i < count; ++i)
	{
		Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
		// Poses 10 apart along x: 0, 10, 20, ...
		m(0, 3) = 10.0 * i;
		sequence.add(m);
	}
	return sequence;
}

/// The single tracking sequence of an output list, or null.
std::unique_ptr<TrackingSequence> onlySequence(OwningDataList list)
{
	EXPECT_EQ(list.size(), 1u);
	return list.extractFirst<TrackingSequence>();
}

void setMethod(SE3Interpolator& algorithm, int method)
{
	Properties properties;
	properties.setParam("interpolationMethod", method);
	algorithm.configure(&properties);
}

}  // namespace

TEST(TrackingSequenceAlgorithmsTest, CreateCompatible)
{
	TrackingSequence sequence = sequenceOfTranslations(2);
	TrackingSequence other = sequenceOfTranslations(3);
	Data plain("plain");
	struct Case
	{
		const char* what;
		DataList list;
		bool interpolator;
	};
	// Only a list of exactly one tracking sequence suits the interpolator; the random generator is
	// created for every case.
	const Case cases[] = {
		{"empty list", DataList(), false},
		{"one sequence", DataList(&sequence), true},
		{"two sequences", DataList({&sequence, &other}), false},
		{"other data", DataList(&plain), false},
		{"null item", DataList(std::vector<Data*>{nullptr}), false},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(SE3Interpolator::createCompatible(c.list), c.interpolator) << c.what;
		Algorithm* made = nullptr;
		EXPECT_EQ(SE3Interpolator::createCompatible(c.list, &made), c.interpolator) << c.what;
		EXPECT_EQ(made != nullptr, c.interpolator) << c.what;
		// The caller owns the created algorithm; delete on null does nothing.
		delete made;

		made = nullptr;
		EXPECT_TRUE(RandomTrackingSequence::createCompatible(c.list, &made)) << c.what;
		EXPECT_NE(dynamic_cast<RandomTrackingSequence*>(made), nullptr) << c.what;
		delete made;
	}
}

TEST(TrackingSequenceAlgorithmsTest, InterpolatorParameters)
{
	const SE3Interpolator algorithm(sequenceOfTranslations(2));
	Properties properties;
	algorithm.configuration(&properties);
	int method = -1;
	ASSERT_TRUE(properties.param("interpolationMethod", method));
	// Defaults: MinVelNorm as the method and k = 1.
	EXPECT_EQ(method, SE3Interpolator::MinVelNorm);
	EXPECT_EQ(properties.paramType("interpolationMethod"), PropertiesDetail::EnumChoice);
	EXPECT_EQ(algorithm.interpolationMethod.attribute("values"), "BSpline,MinVelNorm,MinVelJerk");
	EXPECT_EQ(algorithm.interpolationMethod.attribute("label"), "Interpolation Method");
	double k = 0.0;
	ASSERT_TRUE(properties.param("k", k));
	EXPECT_EQ(k, 1.0);
}

// The algorithm works on its own copy: later changes of the host's sequence do not reach it.
TEST(TrackingSequenceAlgorithmsTest, BSplineInterpolatesTheCopyOfTheInput)
{
	TrackingSequence input = sequenceOfTranslations(2);
	SE3Interpolator algorithm(input);
	// Added after construction, so this pose must not reach the algorithm's copy.
	input.add(Eigen::Matrix4d::Identity());
	setMethod(algorithm, SE3Interpolator::BSpline);
	algorithm.compute();
	EXPECT_EQ(algorithm.status(), Algorithm::Success);
	const auto output = onlySequence(algorithm.takeOutput());
	ASSERT_TRUE(output);
	// Two poses give 201 samples. The last one, at index 200, is the second input pose at x = 10,
	// not the identity added later.
	EXPECT_EQ(output->size(), 201);
	EXPECT_EQ(output->name(), "");
	EXPECT_NEAR(output->matrix(200)(0, 3), 10.0, 1e-12);

	// Taking the output again gives one empty sequence, not an empty list.
	const auto second = onlySequence(algorithm.takeOutput());
	ASSERT_TRUE(second);
	EXPECT_EQ(second->size(), 0);
}

TEST(TrackingSequenceAlgorithmsTest, OnePoseIsRefused)
{
	for (int count : {0, 1})
	{
		Log::ScopedCapture capture;
		SE3Interpolator algorithm(sequenceOfTranslations(count));
		setMethod(algorithm, SE3Interpolator::BSpline);
		algorithm.compute();
		// Zero or one pose: status Error, the message, and still one empty sequence.
		EXPECT_EQ(algorithm.status(), Algorithm::Error);
		EXPECT_TRUE(capture->contains(Log::Error, algorithmsCategory, "Cannot interpolate one point"));
		const auto output = onlySequence(algorithm.takeOutput());
		ASSERT_TRUE(output);
		EXPECT_EQ(output->size(), 0);
		EXPECT_EQ(output->name(), "");
	}
}

// Methods without an implementation, the default among them, and unknown values
// fail visibly: status Error, a message naming the method, no output item.
TEST(TrackingSequenceAlgorithmsTest, UnavailableMethodsFailWithAMessage)
{
	struct Case
	{
		int method;
		const char* message;
	};
	const Case cases[] = {
		{SE3Interpolator::MinVelNorm, "The interpolation method MinVelNorm is not available"},
		{SE3Interpolator::MinVelJerk, "The interpolation method MinVelJerk is not available"},
		{7, "Unknown interpolation method 7"},
	};
	for (const Case& c : cases)
	{
		Log::ScopedCapture capture;
		SE3Interpolator algorithm(sequenceOfTranslations(3));
		setMethod(algorithm, SE3Interpolator::BSpline);
		algorithm.compute();
		// A successful BSpline run first, so the later failure comes from the method alone. Its
		// output, never taken, must be gone after the failing run.
		ASSERT_EQ(algorithm.status(), Algorithm::Success);
		if (c.method != SE3Interpolator::MinVelNorm)
		{
			setMethod(algorithm, c.method);
		}
		else
		{
			// The default is reached by reset rather than set, showing that the default method
			// itself fails.
			algorithm.interpolationMethod.resetToDefault();
		}
		algorithm.compute();
		EXPECT_EQ(algorithm.status(), Algorithm::Error) << c.method;
		EXPECT_EQ(capture->countContaining(c.message), 1u) << c.method;
		EXPECT_TRUE(algorithm.takeOutput().empty()) << c.method;
	}
}

TEST(TrackingSequenceAlgorithmsTest, RandomSequenceGathersPosesUntilTaken)
{
	RandomTrackingSequence algorithm;
	// Zero points adds nothing; the two runs with three points then make six poses in one
	// sequence.
	algorithm.numberOfPoints = 0;
	algorithm.compute();
	algorithm.numberOfPoints = 3;
	algorithm.compute();
	algorithm.compute();
	EXPECT_EQ(algorithm.status(), Algorithm::Success);
	const auto output = onlySequence(algorithm.takeOutput());
	ASSERT_TRUE(output);
	EXPECT_EQ(output->size(), 6);
	EXPECT_EQ(output->name(), "");
	for (int i = 0; i < output->size(); ++i)
	{
		const Eigen::Matrix4d m = output->matrix(i);
		// Random translations lie within [-1, 1] on each axis, and the rotation blocks are
		// orthonormal.
		EXPECT_LE((m.topRightCorner<3, 1>().cwiseAbs().maxCoeff()), 1.0);
		const Eigen::Matrix3d R = m.topLeftCorner(3, 3);
		EXPECT_LT((R * R.transpose() - Eigen::Matrix3d::Identity()).norm(), 1e-12);
	}
	// Once taken, the output starts over empty.
	EXPECT_EQ(onlySequence(algorithm.takeOutput())->size(), 0);
}
