/*
 * Tests the live hand-eye calibration and evaluation algorithms against two ManualStream objects,
 * on which the test publishes tracking frames itself. Each recordSample call follows a send, and
 * the test expects it to take the instrument chosen by handInstrument from the hand stream and the
 * first visible instrument from the eye stream. compute then solves or evaluates the recorded
 * pairs. A failed compute must set Error status and log the reason but keep the earlier transform.
 */
#include <cmath>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Host/Data/TrackingStream.h"
#include "Host/Data/TrackingStreamData.h"
#include "Host/Vision/LiveHandEyeCalibrationAlgorithm.h"
#include "Host/Vision/LiveHandEyeEvaluationAlgorithm.h"
#include "Tests/Host/Vision/VisionTestPoses.h"

using namespace Kestrova;

namespace {

using Testing::inverse;
using Testing::pose;

/// A tracking stream the test publishes poses on.
class ManualStream : public TrackingStream
{
public:
	// Open, close, start and stop all succeed at once, so no device is involved.
	ManualStream()
		: TrackingStream("manual")
	{}

	void send(std::vector<TrackingInstrument> instruments)
	{
		// Publishes one frame with all given instruments as data of this stream.
		emitData(std::make_shared<TrackingStreamData>(this, std::move(instruments)));
	}

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

TrackingInstrument instrument(const std::string& id, const Eigen::Matrix4d& matrix, bool visible = true)
{
	TrackingInstrument result;
	result.id = TrackerID(id);
	result.matrix = matrix;
	result.quality = 1.0;
	result.visible = visible;
	return result;
}

}  // namespace

TEST(LiveHandEyeAlgorithms, RecordThePosesTheStreamsReportAndCalibrateFromThem)
{
	ManualStream hand, eye;
	LiveHandEyeCalibrationAlgorithm calibration(&hand, &eye);
	// Selects the second instrument of each hand frame, the "flange".
	calibration.handInstrument = 1;
	const Eigen::Matrix4d handEye =
		pose(Eigen::AngleAxisd(0.5, Eigen::Vector3d(1, 1, 0).normalized()).toRotationMatrix(), {30, 0, 50});
	const Eigen::Matrix4d baseMarker = pose(Eigen::AngleAxisd(3.0, Eigen::Vector3d::UnitX()).toRotationMatrix(), {500, 0, 0});

	Log::ScopedCapture log;
	// Nothing has been sent yet, so recording must fail and log exactly once.
	EXPECT_FALSE(calibration.recordSample());
	EXPECT_EQ(log->countContaining("hand stream has not reported"), 1u);
	for (int i = 0; i < 8; ++i)
	{
		// The axis changes with each sample, so the rotations are not all about one axis.
		const Eigen::Vector3d axis = Eigen::Vector3d(std::sin(i), std::cos(2.0 * i), 0.5).normalized();
		const Eigen::Matrix4d flange =
			pose(Eigen::AngleAxisd(0.3 + 0.05 * i, axis).toRotationMatrix(), {400 + 10.0 * i, 5.0 * i, 300});
		// Instrument 0 is some other pose; the eye's first visible instrument is the marker.
		hand.send({instrument("other", Eigen::Matrix4d::Identity()), instrument("flange", flange)});
		// The hidden first instrument must be skipped in favour of the visible marker.
		eye.send({instrument("hidden", Eigen::Matrix4d::Identity(), false),
			instrument("marker", inverse(flange * handEye) * baseMarker)});
		ASSERT_TRUE(calibration.recordSample());
	}
	EXPECT_EQ(calibration.numSamples(), 8);
	calibration.compute();
	ASSERT_EQ(calibration.status(), Algorithm::Success);
	EXPECT_LT((calibration.handEyeTransform.value() - handEye).cwiseAbs().maxCoeff(), 1e-6);

	LiveHandEyeEvaluationAlgorithm evaluation(&hand, &eye);
	for (int i = 0; i < calibration.numSamples(); ++i)
		evaluation.addSample(calibration.handPoses()[static_cast<size_t>(i)], calibration.eyePoses()[static_cast<size_t>(i)]);
	evaluation.handEyeTransform = handEye;
	evaluation.compute();
	ASSERT_EQ(evaluation.status(), Algorithm::Success);
	EXPECT_LT(evaluation.consistency()->rmsTranslationMm, 1e-6);

	calibration.clearSamples();
	calibration.compute();
	// With no samples, compute must fail with the solver's "at least 3 pose pairs" reason.
	EXPECT_EQ(calibration.status(), Algorithm::Error);
	EXPECT_EQ(log->countContaining("Hand-eye calibration failed: At least 3 pose pairs"), 1u);
	// The earlier result stays.
	EXPECT_LT((calibration.handEyeTransform.value() - handEye).cwiseAbs().maxCoeff(), 1e-6);
}
