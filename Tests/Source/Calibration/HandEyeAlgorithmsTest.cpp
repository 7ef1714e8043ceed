/*
 * Tests how HandEyeCalibrationAlgorithm and HandEyeEvaluationAlgorithm accept their inputs and
 * which settings they start with. Both accept only lists of exactly two tracking streams that
 * include a robot. A RobotTrackingStream becomes the hand stream wherever it stands in the list,
 * and of two robots the first listed is the hand. When the factory creates them, both use
 * calibration method 2 and hand instrument 0. When constructed directly, only the calibration
 * algorithm has those values.
 */
#include <gtest/gtest.h>

#include "Host/Data/TrackingStream.h"
#include "Host/Vision/SharedImageSet.h"
#include "Source/Calibration/HandEyeCalibrationAlgorithm.h"
#include "Source/Calibration/HandEyeEvaluationAlgorithm.h"
#include "Source/Tracking/RobotTrackingStream.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

/// Any tracking stream that is not a robot's: a camera, say.
class CameraStream : public TrackingStream
{
public:
	CameraStream()
		: TrackingStream("camera")
	{}

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

template <typename T>
std::unique_ptr<T> create(const DataList& inputs)
{
	Algorithm* created = nullptr;
	if (!T::createCompatible(inputs, &created))
		return nullptr;
	auto* typed = dynamic_cast<T*>(created);
	// The factory must have created an object of the requested type.
	EXPECT_NE(typed, nullptr);
	return std::unique_ptr<T>(typed);
}

}  // namespace

TEST(HandEyeAlgorithms, TakeExactlyTwoTrackingStreamsWithTheRobotFirst)
{
	RobotTrackingStream robot(DataList(), "robot");
	RobotTrackingStream secondRobot(DataList(), "second robot");
	CameraStream camera, otherCamera;
	SharedImageSet image;
	struct Case
	{
		const char* what;
		DataList inputs;
		TrackingStream* hand;
		TrackingStream* eye;
	};
	const std::vector<Case> cases = {
		{"robot, camera", DataList({&robot, &camera}), &robot, &camera},
		{"camera, robot", DataList({&camera, &robot}), &robot, &camera},
		{"two robots", DataList({&secondRobot, &robot}), &secondRobot, &robot},
		{"one stream", DataList({&robot}), nullptr, nullptr},
		{"three streams", DataList({&robot, &camera, &otherCamera}), nullptr, nullptr},
		{"two streams and an image", DataList({&robot, &camera, &image}), nullptr, nullptr},
		{"a stream and an image", DataList({&robot, &image}), nullptr, nullptr},
		{"two cameras", DataList({&camera, &otherCamera}), nullptr, nullptr},
	};
	for (const Case& c : cases)
	{
		// A case is compatible exactly when it names a hand stream.
		const bool compatible = c.hand != nullptr;
		// The single-argument form only answers whether the inputs fit.
		EXPECT_EQ(HandEyeCalibrationAlgorithm::createCompatible(c.inputs), compatible) << c.what;
		EXPECT_EQ(HandEyeEvaluationAlgorithm::createCompatible(c.inputs), compatible) << c.what;
		auto calibration = create<HandEyeCalibrationAlgorithm>(c.inputs);
		auto evaluation = create<HandEyeEvaluationAlgorithm>(c.inputs);
		ASSERT_EQ(calibration != nullptr, compatible) << c.what;
		ASSERT_EQ(evaluation != nullptr, compatible) << c.what;
		if (!compatible)
			continue;
		EXPECT_EQ(calibration->handStream(), c.hand) << c.what;
		EXPECT_EQ(calibration->eyeStream(), c.eye) << c.what;
		EXPECT_EQ(evaluation->handStream(), c.hand) << c.what;
		EXPECT_EQ(evaluation->eyeStream(), c.eye) << c.what;
	}
}

TEST(HandEyeAlgorithms, RobotPresetsAndSampleNames)
{
	RobotTrackingStream robot(DataList(), "robot");
	CameraStream camera;

	HandEyeCalibrationAlgorithm direct(&robot, &camera);
	auto created = create<HandEyeCalibrationAlgorithm>(DataList({&robot, &camera}));
	for (HandEyeCalibrationAlgorithm* calibration : {&direct, created.get()})
	{
		// Both the constructor and the factory must preset method 2 and instrument 0 on the
		// calibration.
		EXPECT_EQ(calibration->calibrationMethod.value(), 2);
		EXPECT_EQ(calibration->handInstrument.value(), 0);
		EXPECT_EQ(calibration->handSamples().name(), "RobotSamples");
		EXPECT_EQ(calibration->eyeSamples().name(), "TrackingSamples");
	}

	// The evaluation keeps the host's settings unless the factory made it.
	HandEyeEvaluationAlgorithm plain(&robot, &camera);
	EXPECT_EQ(plain.calibrationMethod.value(), plain.calibrationMethod.defaultValue());
	EXPECT_EQ(plain.handInstrument.value(), plain.handInstrument.defaultValue());
	auto evaluation = create<HandEyeEvaluationAlgorithm>(DataList({&camera, &robot}));
	EXPECT_EQ(evaluation->calibrationMethod.value(), 2);
	EXPECT_EQ(evaluation->handInstrument.value(), 0);
}
