/*
 * Tests HandEyeCalibrationPatternGenerator, which sends a robot through a translation pattern
 * (grid, star or the predefined counterbore shape), adds rotation or pivot moves around the
 * points, and records marker and robot poses at the moves it flags for capture. RecordingRobot
 * stands in for the robot and logs every requested move. ScriptedCameras stands in for data
 * capture, with marker detection outcomes chosen by the test. Fixture wires both into a generator
 * with no settling wait and collects each emitted sample. The tests check the parameter layout,
 * pattern geometry, exact move and capture sequences, recording per capture mode, marker retries,
 * stops and the layout of recordedData.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Host/Data/DataGroup.h"
#include "Host/Vision/SharedImage.h"
#include "Host/Vision/TrackedSharedImageSet.h"
#include "Source/Calibration/HandEyeCalibrationDataCapture.h"
#include "Source/Calibration/HandEyeCalibrationPatternGenerator.h"
#include "Source/Calibration/HandEyeCalibrationRobotMotion.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Generator = HandEyeCalibrationPatternGenerator;
using Mode = Generator::DataCaptureMode;
using Pattern = Generator::TranslationPattern;

namespace {

/// A robot that reaches every target unless told otherwise, and records the moves.
class RecordingRobot : public HandEyeCalibrationRobotMotion
{
public:
	// One requested motion: where the robot was sent and whether the generator flagged it for
	// capture.
	struct Move
	{
		Eigen::Isometry3d target;
		bool capturePose;
	};

	// Records each move first, failing ones included, then calls onMove with the 1-based move
	// count. A count listed in failAt fails that move and leaves current at the previous pose.
	bool moveTo(const Eigen::Isometry3d& target, const bool& capturePose) override
	{
		moves.push_back({target, capturePose});
		if (onMove)
			onMove(moves.size());
		if (failAt.count(moves.size()))
			return false;
		current = target;
		return true;
	}
	std::optional<Eigen::Isometry3d> currentFlangePose() override { return current; }
	// The effector lies 100 mm along the flange's own z axis, or is unknown while reportsEffector
	// is false.
	std::optional<Eigen::Isometry3d> currentEffectorPose() override
	{
		if (!reportsEffector)
			return std::nullopt;
		return current * Eigen::Translation3d(0, 0, 100);
	}
	void stop() override { ++stops; }
	void clearStop() override { ++clears; }

	// Number of recorded moves flagged for capture.
	size_t captureMoves() const
	{
		return static_cast<size_t>(std::count_if(moves.begin(), moves.end(), [](const Move& m) { return m.capturePose; }));
	}

	std::vector<Move> moves;
	// 1-based numbers of the moves that fail.
	std::set<size_t> failAt;
	std::function<void(size_t)> onMove;
	Eigen::Isometry3d current = Eigen::Isometry3d::Identity();
	bool reportsEffector = true;
	int stops = 0;
	int clears = 0;
};

/// Cameras whose marker detection follows a script of outcomes (true: the
/// marker was found), then succeeds.
class ScriptedCameras : public HandEyeCalibrationDataCapture
{
public:
	explicit ScriptedCameras(Mode mode)
		: m_mode(mode)
	{}

	// Every capture call succeeds; the next scripted outcome, or true once the script is used up,
	// decides whether a marker is then found.
	bool capture() override
	{
		++captures;
		found = script.empty() ? true : script.front();
		if (!script.empty())
			script.erase(script.begin());
		return true;
	}
	Mode captureMode() const override { return m_mode; }
	std::shared_ptr<SharedImage> cameraImage(int) const override { return std::make_shared<SharedImage>(4, 3, 1); }
	std::shared_ptr<SharedImage> markerImage(int) const override { return std::make_shared<SharedImage>(4, 3, 3); }
	// The camera index becomes the x translation, so a test can tell which camera a pose came
	// from; camera 1 reports nothing while secondCamera is false.
	std::optional<Eigen::Isometry3d> detectedMarkerPose(int camera) const override
	{
		if (!found || (camera == 1 && !secondCamera))
			return std::nullopt;
		Eigen::Isometry3d marker = Eigen::Isometry3d::Identity();
		marker.translation() = Eigen::Vector3d(camera, 0, 500);
		return marker;
	}
	// The generator is expected to pass this configuration on as its own, hence gridHeight 11 in
	// the parameter test.
	MarkerConfiguration markerConfiguration() const override
	{
		return MarkerConfiguration(MarkerConfiguration::Type::CircleBoard, 4, 11, 15.0);
	}

	std::vector<bool> script;
	bool found = false;
	bool secondCamera = true;
	int captures = 0;

private:
	Mode m_mode;
};

struct Fixture
{
	// cameraMode is what the capture object reports and parameterMode is what the generator is
	// configured for; tests set them apart to check mismatches.
	explicit Fixture(Mode cameraMode = Mode::Stereo, Mode parameterMode = Mode::Stereo)
		: robot(std::make_shared<RecordingRobot>())
		, cameras(std::make_shared<ScriptedCameras>(cameraMode))
		, generator(robot, cameras)
	{
		// No settling wait, so the tests run without delay.
		generator.parameters.waitBeforeCaptureMs = 0;
		generator.parameters.dataCaptureMode = parameterMode;
		generator.sampleAcquired.connect([this](CalibrationSample sample) { samples.push_back(sample); });
	}

	// Declared before generator, so both exist before the initializer list passes them to it.
	std::shared_ptr<RecordingRobot> robot;
	std::shared_ptr<ScriptedCameras> cameras;
	Generator generator;
	std::vector<CalibrationSample> samples;
};

// A start pose that is rotated and off the origin, so rays and rotations taken in its frame differ
// from base-frame ones.
Eigen::Isometry3d startPose()
{
	Eigen::Isometry3d s = Eigen::Isometry3d::Identity();
	s.linear() = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 1, 0).normalized()).toRotationMatrix();
	s.translation() = Eigen::Vector3d(400, -100, 300);
	return s;
}

}  // namespace

TEST(HandEyeCalibrationPatternGenerator, ParametersStandFlatWithTheirDefaults)
{
	Fixture f;
	Generator::CalibrationParameters fresh;
	Properties written;
	fresh.configuration(&written);
	std::vector<std::string> names;
	// The names must come in this exact order.
	for (const ParameterBase* p : fresh.parameters())
		names.push_back(p->name());
	EXPECT_EQ(names,
		(std::vector<std::string>{"translationPattern", "gridSizeMm", "gridSamples", "translationStep", "endEffectorOffset",
			"dataCaptureMode", "retryMarkerAttempts", "rotationEnabled", "pivotEnabled", "rotationStepDeg",
			"negativeRotationStepDeg", "calibrationStartingPose", "waitBeforeCaptureMs"}));
	int mode = -1, pattern = -1;
	long wait = 0;
	EXPECT_TRUE(written.param("dataCaptureMode", mode));
	EXPECT_TRUE(written.param("translationPattern", pattern));
	EXPECT_TRUE(written.param("waitBeforeCaptureMs", wait));
	// Defaults written by a fresh parameter set: mode 2, pattern 0 (Grid, first in the values
	// list) and a 3000 ms wait.
	EXPECT_EQ(mode, 2);
	EXPECT_EQ(pattern, 0);
	EXPECT_EQ(wait, 3000);
	EXPECT_EQ(fresh.endEffectorOffset.value(), Eigen::Vector3d(0, 0, 40.9));
	EXPECT_EQ(fresh.dataCaptureMode.label(), "CaptureMode");
	EXPECT_EQ(fresh.translationPattern.attribute("values"), "Grid,Star,Counterbore");
	EXPECT_EQ(fresh.translationStep.attribute("hidden"), "true");

	// The generator reads the same keys from one flat block; missing keys keep their value.
	Properties partial;
	partial.setParam("retryMarkerAttempts", 2);
	partial.setParam("translationPattern", 1);
	f.generator.configure(&partial);
	EXPECT_EQ(f.generator.parameters.retryMarkerAttempts.value(), 2);
	// 1 selects Star, the second name in the values attribute.
	EXPECT_EQ(f.generator.parameters.translationPattern.value(), Pattern::Star);
	EXPECT_EQ(f.generator.parameters.gridSamples.value(), Eigen::Vector3i(5, 5, 5));
	Properties back;
	f.generator.configuration(&back);
	EXPECT_TRUE(back.hasParam("retryMarkerAttempts"));
	// The generator writes its parameters back flat as well, with no "parameters" sub-block.
	EXPECT_EQ(back.subProperties("parameters"), nullptr);
	EXPECT_EQ(f.generator.markerConfiguration().gridHeight, 11);
}

TEST(HandEyeCalibrationPatternGenerator, PatternGeometry)
{
	const auto vectors = Generator::generateMotionVectors();
	// All 26 combinations of -1, 0 and 1 except zero, in lexicographic order with z varying
	// fastest.
	ASSERT_EQ(vectors.size(), 26u);
	EXPECT_EQ(vectors[0], Eigen::Vector3i(-1, -1, -1));
	EXPECT_EQ(vectors[1], Eigen::Vector3i(-1, -1, 0));
	EXPECT_EQ(vectors[3], Eigen::Vector3i(-1, 0, -1));
	EXPECT_EQ(vectors.back(), Eigen::Vector3i(1, 1, 1));

	const Eigen::Vector3d c(10, 20, 30);
	// 5 samples over 5 mm per axis give steps of 5 / (5 − 1) = 1.25 mm from c − 2.5 to c + 2.5. z
	// varies fastest, so grid[1] is one z step above the first point.
	const auto grid = Generator::generateTranslationGrid(c, {5, 5, 5}, {5, 5, 5});
	ASSERT_EQ(grid.size(), 125u);
	EXPECT_TRUE(grid.front().isApprox(c - Eigen::Vector3d(2.5, 2.5, 2.5)));
	EXPECT_TRUE(grid[1].isApprox(c + Eigen::Vector3d(-2.5, -2.5, -1.25)));
	EXPECT_TRUE(grid.back().isApprox(c + Eigen::Vector3d(2.5, 2.5, 2.5)));
	// An axis with one sample sits at the low end, c − 2.5, not at c; only y has two points here.
	const auto flat = Generator::generateTranslationGrid(c, {5, 5, 5}, {1, 2, 1});
	ASSERT_EQ(flat.size(), 2u);
	EXPECT_TRUE(flat[0].isApprox(c - Eigen::Vector3d(2.5, 2.5, 2.5)));
	// A zero or negative sample count on any axis yields no points.
	EXPECT_TRUE(Generator::generateTranslationGrid(c, {5, 5, 5}, {3, 0, 3}).empty());
	EXPECT_TRUE(Generator::generateTranslationGrid(c, {5, 5, 5}, {3, -1, 3}).empty());

	// For the identity pose the shape has 11 points; points 5 and 10 are checked against fixed
	// coordinates.
	const auto shape = Generator::generateShapeGrid(Eigen::Matrix4d::Identity());
	ASSERT_EQ(shape.size(), 11u);
	EXPECT_NEAR(shape[5].x(), 0.0, 1e-12);
	EXPECT_DOUBLE_EQ(shape[5].y(), -6.604001);
	EXPECT_DOUBLE_EQ(shape[5].z(), 1.0922);
	EXPECT_DOUBLE_EQ(shape[10].y(), -13.208);
	EXPECT_DOUBLE_EQ(shape[10].z(), 0.0);
}

TEST(HandEyeCalibrationPatternGenerator, AcquisitionPointsPreviewGridAndShapeOnly)
{
	Fixture f;
	f.generator.parameters.calibrationStartingPose = startPose().matrix();
	// The default 5 × 5 × 5 grid gives 125 points.
	EXPECT_EQ(f.generator.getAcquisitionPoints().size(), 125u);
	f.generator.parameters.translationPattern = Pattern::Counterbore;
	const auto points = f.generator.getAcquisitionPoints();
	EXPECT_EQ(points, Generator::generateShapeGrid(startPose().matrix()));
	f.generator.parameters.translationPattern = Pattern::Star;
	Log::ScopedCapture log;
	// Star has no preview, so the result is an empty list and an error is logged.
	EXPECT_TRUE(f.generator.getAcquisitionPoints().empty());
	EXPECT_TRUE(log->contains(Log::Error, "", "Acquisition pattern query only supported for grid pattern and predefined shapes"));
}

TEST(HandEyeCalibrationPatternGenerator, StarVisitsTheStartThenEveryRayReturningInBetween)
{
	Fixture f;
	f.generator.parameters.translationPattern = Pattern::Star;
	f.generator.parameters.rotationEnabled = false;
	f.generator.parameters.calibrationStartingPose = startPose().matrix();
	f.generator.executeCalibrationPattern();
	const auto& moves = f.robot->moves;
	// The start plus 26 rays, each an outward capture move and a return without capture: 1 + 2 ×
	// 26 = 53 moves, of which 27 capture.
	ASSERT_EQ(moves.size(), 27u + 26u);
	EXPECT_EQ(f.robot->captureMoves(), 27u);
	EXPECT_EQ(f.samples.size(), 27u);
	EXPECT_TRUE(moves[0].target.isApprox(startPose()));
	for (size_t ray = 0; ray < 26; ++ray)
	{
		const auto& out = moves[1 + 2 * ray];
		const auto& back = moves[2 + 2 * ray];
		EXPECT_TRUE(out.capturePose);
		EXPECT_FALSE(back.capturePose);
		// Each ray ends 5 mm from the start and keeps the start orientation.
		EXPECT_NEAR((out.target.translation() - startPose().translation()).norm(), 5.0, 1e-9) << ray;
		EXPECT_TRUE(out.target.linear().isApprox(startPose().linear()));
		EXPECT_TRUE(back.target.isApprox(startPose()));
	}
	// Ray 0 goes along -x, -y, -z of the starting pose's own axes.
	const Eigen::Vector3d local = startPose().linear().transpose() * (moves[1].target.translation() - startPose().translation());
	EXPECT_TRUE(local.isApprox(Eigen::Vector3d(-1, -1, -1).normalized() * 5.0));
}

TEST(HandEyeCalibrationPatternGenerator, RotationsAboutThePoseAndPivots)
{
	const Eigen::Isometry3d p = startPose();
	{
		Fixture f;
		f.generator.parameters.rotationStepDeg = Eigen::Vector3d(5, 0, 5);
		f.generator.parameters.negativeRotationStepDeg = Eigen::Vector3d(0, -7, 0);
		// Rotations are applied on the right, about the pose's own axes. An axis whose positive
		// step is zero is skipped even though its negative step is set.
		f.generator.rotateAroundPose(p);
		// Per rotated axis one capture and one move back; Y is skipped entirely.
		ASSERT_EQ(f.robot->moves.size(), 4u);
		EXPECT_TRUE(f.robot->moves[0].target.isApprox(p * Eigen::AngleAxisd(M_PI * 5 / 180, Eigen::Vector3d::UnitX())));
		EXPECT_TRUE(f.robot->moves[1].target.isApprox(p));
		EXPECT_TRUE(f.robot->moves[2].target.isApprox(p * Eigen::AngleAxisd(M_PI * 5 / 180, Eigen::Vector3d::UnitZ())));
	}
	{
		Fixture f;
		f.generator.parameters.negativeRotationStepDeg = Eigen::Vector3d(-5, 0, 0);
		f.generator.rotateAroundPose(p);
		// X gets the negative step too: two captures and two moves back.
		ASSERT_EQ(f.robot->moves.size(), 4u + 2u + 2u);
		// X runs positive, back, negative, back, so move 2 is the −5 degree X rotation.
		EXPECT_TRUE(f.robot->moves[2].target.isApprox(p * Eigen::AngleAxisd(-M_PI * 5 / 180, Eigen::Vector3d::UnitX())));
	}
	{
		Fixture f;
		// With the default steps, each axis gets one capture and no return move.
		f.generator.pivotAroundPoint(p);
		// One capture per axis and no move back between axes with the default negative steps.
		ASSERT_EQ(f.robot->moves.size(), 3u);
		// The pivot is the point at the default endEffectorOffset (0, 0, 40.9) of the start pose,
		// and every target must keep that point fixed.
		const Eigen::Vector3d pivot = p * Eigen::Vector3d(0, 0, 40.9);
		for (const auto& move : f.robot->moves)
		{
			EXPECT_TRUE(move.capturePose);
			EXPECT_TRUE((move.target * Eigen::Vector3d(0, 0, 40.9)).isApprox(pivot, 1e-9));
		}
		// Axes of the motion frame through the pivot.
		EXPECT_TRUE(f.robot->moves[1].target.linear().isApprox(
			Eigen::AngleAxisd(M_PI * 5 / 180, Eigen::Vector3d::UnitY()).toRotationMatrix() * p.linear()));
	}
	{
		Fixture f;
		f.generator.parameters.negativeRotationStepDeg = Eigen::Vector3d(-5, -5, -5);
		// Move 2 is the return after the first X rotation. With four moves per axis, the failure
		// cuts X to 2 moves while Y and Z run all 4.
		f.robot->failAt = {2};
		Log::ScopedCapture log;
		f.generator.pivotAroundPoint(p);
		// A failed move back skips the rest of that axis only.
		EXPECT_EQ(f.robot->moves.size(), 2u + 4u + 4u);
		EXPECT_TRUE(log->contains(Log::Error, "", "Move operation failed"));
		EXPECT_TRUE(log->contains(Log::Warning, "", " Rotation executed, going back to initial pose"));
	}
}

TEST(HandEyeCalibrationPatternGenerator, GridPivotsAtEveryPointAndShapeCapturesTheStartTwice)
{
	Fixture grid;
	// Two grid points, each with one capture move plus the three pivot captures seen above: 2 × (1
	// + 3) = 8 moves and 8 samples.
	grid.generator.parameters.gridSamples = Eigen::Vector3i(2, 1, 1);
	grid.generator.executeCalibrationPattern();
	EXPECT_EQ(grid.robot->moves.size(), 2u * (1 + 3));
	EXPECT_EQ(grid.samples.size(), 8u);

	Fixture shape;
	shape.generator.parameters.translationPattern = Pattern::Counterbore;
	shape.generator.parameters.calibrationStartingPose = startPose().matrix();
	shape.generator.executeCalibrationPattern();
	// The start, the 11 shape points and the start again make 13 moves; move 6 is shape point 5
	// because move 0 is the start.
	ASSERT_EQ(shape.robot->moves.size(), 13u);
	EXPECT_TRUE(shape.robot->moves.front().target.isApprox(startPose()));
	EXPECT_TRUE(shape.robot->moves.back().target.isApprox(startPose()));
	EXPECT_TRUE(shape.robot->moves[6].target.translation().isApprox(Generator::generateShapeGrid(startPose().matrix())[5]));
}

TEST(HandEyeCalibrationPatternGenerator, SamplesAreRecordedPerCaptureMode)
{
	{
		Fixture f(Mode::Stereo, Mode::Stereo);
		ASSERT_TRUE(f.generator.moveAndCapture(startPose()));
		ASSERT_EQ(f.samples.size(), 1u);
		ASSERT_TRUE(f.samples[0].markerPose2);
		// The second camera's pose has x = 1, its index in ScriptedCameras.
		EXPECT_EQ(f.samples[0].markerPose2->translation().x(), 1.0);
		const auto sequences = f.generator.currentCalibrationSamples();
		EXPECT_EQ(sequences.cameraSamples2->size(), 1);
		// The flange sample is the robot's current pose after it reaches the target.
		EXPECT_TRUE(sequences.robotFlangeSamples->rawMatrix(0).isApprox(startPose().matrix()));
	}
	{
		// A capture without a second marker pose: recorded in mono, refused in stereo.
		Fixture mono(Mode::Stereo, Mode::Mono);
		mono.cameras->secondCamera = false;
		EXPECT_TRUE(mono.generator.moveAndCapture(startPose()));
		EXPECT_FALSE(mono.samples.at(0).markerPose2);
		Fixture stereo(Mode::Stereo, Mode::Stereo);
		stereo.cameras->secondCamera = false;
		// With a single attempt, the missing second pose fails at once.
		stereo.generator.parameters.retryMarkerAttempts = 1;
		Log::ScopedCapture log;
		EXPECT_FALSE(stereo.generator.moveAndCapture(startPose()));
		EXPECT_TRUE(log->contains(Log::Error, "", "Failed to retrieve pose from marker image (second camera stream)"));
	}
	{
		// No camera: the robot moves, nothing is captured or stored.
		Fixture none(Mode::None, Mode::None);
		none.generator.parameters.translationPattern = Pattern::Counterbore;
		Log::ScopedCapture log;
		none.generator.executeCalibrationPattern();
		// The counterbore still makes all 13 moves, and each one logs a failed sample.
		EXPECT_EQ(none.robot->moves.size(), 13u);
		EXPECT_EQ(none.cameras->captures, 0);
		EXPECT_TRUE(none.samples.empty());
		EXPECT_TRUE(none.generator.recordedData().empty());
		EXPECT_EQ(log->countContaining("Failed to Acquire Sample: "), 13u);
	}
	{
		// A stereo parameter with a mono camera set-up fails before moving.
		Fixture mismatch(Mode::Mono, Mode::Stereo);
		Log::ScopedCapture log;
		// The stereo parameter needs two camera sample sequences, and the mono capture set-up has
		// only one.
		EXPECT_FALSE(mismatch.generator.moveAndCapture(startPose()));
		EXPECT_TRUE(mismatch.robot->moves.empty());
		EXPECT_TRUE(log->contains(Log::Error, "", "Stereo capture requires cameraSamples1 and cameraSamples2 initialized"));
	}
	{
		// A stored mode this generator does not know moves nothing.
		Fixture unknown;
		unknown.generator.parameters.dataCaptureMode = static_cast<Mode>(7);
		Log::ScopedCapture log;
		EXPECT_FALSE(unknown.generator.moveAndCapture(startPose()));
		EXPECT_TRUE(unknown.robot->moves.empty());
		EXPECT_TRUE(log->contains(Log::Error, "", "Unknown Data Capture Mode"));
	}
	{
		Fixture noEffector;
		noEffector.robot->reportsEffector = false;
		// A single attempt, so the missing effector pose ends the step at once.
		noEffector.generator.parameters.retryMarkerAttempts = 1;
		Log::ScopedCapture log;
		EXPECT_FALSE(noEffector.generator.moveAndCapture(startPose()));
		EXPECT_TRUE(log->contains(Log::Error, "", "Failed to retrieve last endEffector pose, skipping pose"));
	}
}

TEST(HandEyeCalibrationPatternGenerator, CaptureRetriesUntilTheMarkerIsFound)
{
	Fixture f;
	f.generator.parameters.retryMarkerAttempts = 3;
	// Two misses, then a hit within three attempts: three captures and one sample.
	f.cameras->script = {false, false, true};
	EXPECT_TRUE(f.generator.moveAndCapture(startPose()));
	EXPECT_EQ(f.cameras->captures, 3);
	EXPECT_EQ(f.samples.size(), 1u);

	Fixture none;
	// Zero attempts: the robot still moves once, but no capture is tried.
	none.generator.parameters.retryMarkerAttempts = 0;
	EXPECT_FALSE(none.generator.moveAndCapture(startPose()));
	EXPECT_EQ(none.robot->moves.size(), 1u);
	EXPECT_EQ(none.cameras->captures, 0);
	// The step's poses and images are still kept, in step with each other.
	OwningDataList data = none.generator.recordedData();
	// data[2] is the flange sequence, as in the recordedData layout checked below.
	auto* flange = dynamic_cast<TrackingSequence*>(data[2]);
	ASSERT_NE(flange, nullptr);
	EXPECT_EQ(flange->size(), 1);
}

TEST(HandEyeCalibrationPatternGenerator, RecordedDataPairsImagesWithPosesByIndex)
{
	Fixture f;
	f.generator.parameters.translationPattern = Pattern::Counterbore;
	f.generator.executeCalibrationPattern();
	OwningDataList data = f.generator.recordedData();
	// Two groups for the camera and marker images come first, then the flange and effector
	// sequences.
	ASSERT_EQ(data.size(), 4u);
	auto* cameras = dynamic_cast<DataGroup*>(data[0]);
	auto* markers = dynamic_cast<DataGroup*>(data[1]);
	ASSERT_TRUE(cameras && markers);
	EXPECT_EQ(cameras->name(), "Tracked Camera Images");
	EXPECT_EQ(markers->name(), "Marker Images");
	EXPECT_EQ(data[2]->name(), "Robot Samples Flange - TSIS");
	EXPECT_EQ(data[3]->name(), "Robot Samples Effector - TSIS");
	// One child per camera in stereo mode.
	ASSERT_EQ(cameras->children().size(), 2u);
	ASSERT_EQ(markers->children().size(), 2u);
	auto* tracked = dynamic_cast<TrackedSharedImageSet*>(cameras->children()[0].get());
	ASSERT_NE(tracked, nullptr);
	EXPECT_EQ(tracked->size(), 13);
	ASSERT_EQ(tracked->numTracking(), 2);
	EXPECT_EQ(tracked->tracking(0)->size(), 13);
	// Timestamps are off, so images and poses pair by index.
	EXPECT_FALSE(tracked->useTimestamps());
	// The test expects the first capture at the identity flange pose, so the effector sample is
	// just RecordingRobot's 100 mm z offset.
	EXPECT_TRUE(
		tracked->tracking(1)->rawMatrix(0).isApprox((Eigen::Isometry3d::Identity() * Eigen::Translation3d(0, 0, 100)).matrix()));

	// A reset starts the recordings afresh: no images of the new run pair with old poses.
	f.generator.resetStop();
	// resetStop must also call clearStop on the robot.
	EXPECT_EQ(f.robot->clears, 1);
	ASSERT_TRUE(f.generator.moveAndCapture(startPose()));
	OwningDataList again = f.generator.recordedData();
	auto* fresh = dynamic_cast<TrackedSharedImageSet*>(dynamic_cast<DataGroup*>(again[0])->children()[0].get());
	EXPECT_EQ(fresh->size(), 1);
	EXPECT_EQ(fresh->tracking(0)->size(), 1);
	EXPECT_TRUE(fresh->tracking(0)->rawMatrix(0).isApprox(startPose().matrix()));
	EXPECT_EQ(f.generator.currentCalibrationSamples().robotFlangeSamples->size(), 1);
}

TEST(HandEyeCalibrationPatternGenerator, SampleNumbersCountOverTheGeneratorsLife)
{
	Fixture f;
	f.generator.parameters.translationPattern = Pattern::Counterbore;
	Log::ScopedCapture log;
	f.generator.executeCalibrationPattern();
	// The first run numbers the counterbore's 13 samples from 0 to 12.
	EXPECT_TRUE(log->contains(Log::Info, "", "Sample: 0 Succesfully acquired\n"));
	EXPECT_TRUE(log->contains(Log::Info, "", std::string(25, '#')));
	f.generator.resetStop();
	f.generator.executeCalibrationPattern();
	// Numbering continues across resetStop, so the second run's 13 samples are numbered 13 to 25.
	EXPECT_TRUE(log->contains(Log::Info, "", "Sample: 25 Succesfully acquired\n"));
}

TEST(HandEyeCalibrationPatternGenerator, AStopEndsThePatternWithoutAnyFurtherMove)
{
	Fixture f;
	f.generator.parameters.translationPattern = Pattern::Star;
	// Stop while the first ray's rotations run: the robot is not sent back to the start.
	f.robot->onMove = [&](size_t count) {
		if (count == 3)
			f.generator.requestStop();
	};
	Log::ScopedCapture log;
	f.generator.executeCalibrationPattern();
	EXPECT_EQ(f.robot->moves.size(), 3u);
	// The generator must stop the robot exactly once and send no further move.
	EXPECT_EQ(f.robot->stops, 1);
	EXPECT_TRUE(f.generator.isStopRequested());
	EXPECT_TRUE(log->contains(Log::Info, "", "Pattern generation stopped by user"));
	// While the stop is pending, moveAndCapture must refuse without moving.
	EXPECT_FALSE(f.generator.moveAndCapture(startPose()));
	EXPECT_EQ(f.robot->moves.size(), 3u);
	f.generator.resetStop();
	EXPECT_FALSE(f.generator.isStopRequested());
}

TEST(HandEyeCalibrationPatternGenerator, AStopDuringTheSettlingWaitEndsItWithoutCapturing)
{
	Fixture f;
	// Ten minutes, far longer than the test may take.
	f.generator.parameters.waitBeforeCaptureMs = 600000;
	std::mutex mutex;
	std::condition_variable moved;
	bool hasMoved = false;
	// Wakes the stopper thread once the robot has been sent to its target.
	f.robot->onMove = [&](size_t) {
		std::lock_guard<std::mutex> lock(mutex);
		hasMoved = true;
		moved.notify_all();
	};
	std::thread stopper([&] {
		std::unique_lock<std::mutex> lock(mutex);
		// The predicate also covers a notification sent before the wait begins.
		moved.wait(lock, [&] { return hasMoved; });
		// Unlocks before sleeping, so a later onMove call is not blocked.
		lock.unlock();
		// The delay gives moveAndCapture time to enter its settling wait before the stop arrives.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		f.generator.requestStop();
	});
	// Were the wait not cut short, this would block for ten minutes.
	EXPECT_FALSE(f.generator.moveAndCapture(startPose()));
	stopper.join();
	// Stopped during the wait, so no capture happens and the robot is stopped once.
	EXPECT_EQ(f.cameras->captures, 0);
	EXPECT_EQ(f.robot->stops, 1);
}

TEST(HandEyeCalibrationPatternGenerator, NeedsBothCollaborators)
{
	// Both collaborators are required, and a null one of either kind throws std::invalid_argument.
	EXPECT_THROW(Generator(nullptr, std::make_shared<ScriptedCameras>(Mode::Mono)), std::invalid_argument);
	EXPECT_THROW(Generator(std::make_shared<RecordingRobot>(), nullptr), std::invalid_argument);
}
