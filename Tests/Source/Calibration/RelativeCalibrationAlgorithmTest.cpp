/*
 * Tests RelativeCalibrationAlgorithm, which pairs two tracking sequences, or one tracked image set
 * whose marker poses come from detection, and fits a scaled rotation (procrustesScale,
 * procrustesTransform) and a rigid transform between their motions. CalibrationRun owns both
 * sequences and a temporary report folder, and robotPoses supplies motions that are not collinear.
 * The tests cover input checks, motion extraction, recovery of known scale and rotation,
 * degenerate motions, the validation report file, parameters and the factory. In image mode,
 * ScriptedRelativeCalibration swaps in ScriptedDetection through createMarkerDetection. That
 * detector answers per frame from a script and picks the frame by image width, so trackedImages
 * makes frame i exactly i + 1 pixels wide.
 */
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Host/Vision/CameraCalibrationDataComponent.h"
#include "Host/Vision/MarkerDetection.h"
#include "Host/Vision/SharedImage.h"
#include "Host/Vision/TrackedSharedImageSet.h"
#include "Source/Calibration/RelativeCalibrationAlgorithm.h"
#include "Tests/Host/Vision/BoardRenderer.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// A homogeneous 4x4 transform with the given rotation block and translation column.
Eigen::Matrix4d pose(const Eigen::Matrix3d& rotation, const Eigen::Vector3d& translation)
{
	Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
	m.topLeftCorner<3, 3>() = rotation;
	m.topRightCorner<3, 1>() = translation;
	return m;
}

// The axis is normalized, so any nonzero length works.
Eigen::Matrix3d rotation(double angle, const Eigen::Vector3d& axis)
{
	return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

Eigen::Matrix3d rotationDeg(double degrees, const Eigen::Vector3d& axis)
{
	return rotation(degrees * M_PI / 180.0, axis);
}

/// Robot poses whose motions point in all three directions and that turn a
/// little at every sample.
std::vector<Eigen::Matrix4d> robotPoses(int count)
{
	// Each axis mixes sinusoids of different frequencies, and y drifts by 5 per sample, so
	// successive steps point in all directions. For example, i = 0 gives (400, 20, about 309.7).
	// The rotation adds 0.05 rad per sample about (1, 2, 3) on top of a fixed 0.3 rad about x.
	std::vector<Eigen::Matrix4d> poses;
	for (int i = 0; i < count; ++i)
	{
		const Eigen::Vector3d t(400 + 30 * std::sin(1.3 * i), 20 * std::cos(0.7 * i) + 5 * i, 300 + 25 * std::sin(2.1 * i + 0.4));
		poses.push_back(pose(rotation(0.05 * i, Eigen::Vector3d(1, 2, 3)) * rotation(0.3, Eigen::Vector3d::UnitX()), t));
	}
	return poses;
}

TrackingSequence sequence(const std::vector<Eigen::Matrix4d>& poses)
{
	// Adds the poses in order, so index i of the sequence is poses[i].
	TrackingSequence s;
	for (const auto& p : poses)
		s.add(p);
	return s;
}

/// Runs the calibration on two sequences with the report going to a fresh folder.
struct CalibrationRun
{
	Testing::TemporaryDirectory folder;
	TrackingSequence first;
	TrackingSequence second;
	// Declared after the sequences it points to, so they are built first and destroyed after it.
	RelativeCalibrationAlgorithm algorithm{&first, &second};

	CalibrationRun(const std::vector<Eigen::Matrix4d>& a, const std::vector<Eigen::Matrix4d>& b)
		: first(sequence(a))
		, second(sequence(b))
	{
		// Sends the report into this run's own temporary folder.
		algorithm.outputFilePath = folder.path().toString();
	}

	// Reads the whole report; yields an empty string if the file was never written.
	std::string report() const
	{
		std::ifstream in(folder.path().toString() + "/relative_calibration_validation_log.txt");
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}
};

}  // namespace

TEST(RelativeCalibrationAlgorithm, InputCheckRefusesSequencesThatCannotBePaired)
{
	struct Case
	{
		int size1, size2;
		const char* message;
	};
	// The default minimum is 5 samples, so 5/5 passes and 4/4 does not. Each failing case must log
	// both its own reason and the generic closing error. The second sequence has its translations
	// doubled, so the passing case has a valid fit.
	const std::vector<Case> cases = {
		{5, 5, nullptr},
		{4, 4, "Not enough samples for calibration. Need at least 5 samples."},
		{6, 7, "Tracking sequences must have the same length"},
		{0, 7, "Tracking sequences cannot be empty"},
	};
	for (const Case& c : cases)
	{
		// A fresh capture per case, so messages from earlier cases cannot satisfy the checks.
		Log::ScopedCapture log;
		auto a = robotPoses(c.size1);
		auto b = robotPoses(c.size2);
		for (auto& p : b)
			p.topRightCorner<3, 1>() *= 2.0;
		CalibrationRun run(a, b);
		run.algorithm.compute();
		if (!c.message)
		{
			EXPECT_EQ(run.algorithm.status(), Algorithm::Success) << c.size1;
			continue;
		}
		EXPECT_EQ(run.algorithm.status(), Algorithm::Error) << c.size1;
		EXPECT_TRUE(log->contains(Log::Error, "", c.message)) << c.message;
		EXPECT_TRUE(log->contains(Log::Error, "", "Could not perform the computation!"));
	}

	Log::ScopedCapture log;
	TrackingSequence one = sequence(robotPoses(5));
	// A null second sequence is refused before any size checks.
	RelativeCalibrationAlgorithm missing(&one, nullptr);
	missing.compute();
	EXPECT_EQ(missing.status(), Algorithm::Error);
	EXPECT_TRUE(log->contains(Log::Error, "", "Invalid tracking sequences"));
}

TEST(RelativeCalibrationAlgorithm, MotionsAreExpressedInTheFrameOfTheirFirstSample)
{
	// Each motion runs between consecutive samples, expressed in the frame of the earlier one:
	// Pᵢ⁻¹·Pᵢ₊₁ has translation r0ᵀ·(tᵢ₊₁ − tᵢ). For example, (1,2,3) → (4,6,3) gives r0ᵀ·(3,4,0).
	// Asking for pair 5 of three samples returns two identity poses.
	const Eigen::Matrix3d r0 = rotation(0.7, Eigen::Vector3d(1, -1, 2));
	TrackingSequence s = sequence({pose(r0, {1, 2, 3}), pose(r0, {4, 6, 3}), pose(r0, {4, 6, 10})});
	TrackingSequence other;
	RelativeCalibrationAlgorithm algorithm(&s, &other);
	const auto motions = algorithm.extractMotionDifferences(s);
	ASSERT_EQ(motions.size(), 2u);
	EXPECT_TRUE(motions[0].linear().isIdentity(1e-12));
	EXPECT_TRUE(motions[0].translation().isApprox(r0.transpose() * Eigen::Vector3d(3, 4, 0), 1e-12));
	EXPECT_TRUE(motions[1].translation().isApprox(r0.transpose() * Eigen::Vector3d(0, 0, 7), 1e-12));
	const auto [from, to] = algorithm.extractSamplesPairs(s, 5);
	EXPECT_TRUE(from.isApprox(Eigen::Isometry3d::Identity()) && to.isApprox(Eigen::Isometry3d::Identity()));
}

TEST(RelativeCalibrationAlgorithm, DoubledTranslationsGiveHalfScaleAndIdentityRotation)
{
	// Same rotations with doubled translations, so the fit scales the second set's motions by 0.5
	// onto the first, with identity rotation and zero translation. calibrationResult(false)
	// returns the scaled fit and calibrationResult(true) the rigid one.
	const auto a = robotPoses(12);
	auto b = a;
	for (auto& p : b)
		p.topRightCorner<3, 1>() *= 2.0;
	CalibrationRun run(a, b);
	run.algorithm.compute();
	ASSERT_EQ(run.algorithm.status(), Algorithm::Success);
	EXPECT_NEAR(run.algorithm.procrustesScale(), 0.5, 1e-12);
	EXPECT_TRUE((run.algorithm.procrustesTransform().topLeftCorner<3, 3>().isIdentity(1e-12)));
	EXPECT_LT((run.algorithm.procrustesTransform().topRightCorner<3, 1>().norm()), 1e-9);
	EXPECT_EQ(run.algorithm.calibrationResult(false), run.algorithm.procrustesTransform());
	EXPECT_EQ(run.algorithm.calibrationResult(true), run.algorithm.rigidTransform());
	EXPECT_NE(run.report().find("Relative Calibration Procutres [Scale]: 0.5\n"), std::string::npos);

	// The two output sequences are handed over once; a second take is empty.
	OwningDataList outputs = run.algorithm.takeOutput();
	ASSERT_EQ(outputs.size(), 2u);
	EXPECT_EQ(outputs[0]->name(), "Robot_Poses_in_Robot_Base_Frame");
	EXPECT_EQ(outputs[1]->name(), "Marker_Poses_in_Camera_Frame");
	EXPECT_EQ(dynamic_cast<TrackingSequence*>(outputs[1])->rawMatrix(3), b[3]);
	EXPECT_TRUE(run.algorithm.takeOutput().empty());
}

TEST(RelativeCalibrationAlgorithm, PureRotationBetweenTheObjectsIsRecovered)
{
	// bᵢ = g·aᵢ·x, so each motion of b is x⁻¹·(motion of a)·x. The world offset g cancels, and the
	// fit must find q with scale 1 and no translation.
	const Eigen::Matrix3d q = rotation(0.9, Eigen::Vector3d(0.3, -1, 0.5));
	const Eigen::Matrix4d g = pose(rotation(-0.4, Eigen::Vector3d(1, 1, 0)), {100, -50, 800});
	const Eigen::Matrix4d x = pose(q, Eigen::Vector3d::Zero());
	const auto a = robotPoses(15);
	std::vector<Eigen::Matrix4d> b;
	for (const auto& p : a)
		b.push_back(g * p * x);
	CalibrationRun run(a, b);
	run.algorithm.compute();
	ASSERT_EQ(run.algorithm.status(), Algorithm::Success);
	EXPECT_NEAR(run.algorithm.procrustesScale(), 1.0, 1e-9);
	EXPECT_TRUE((run.algorithm.procrustesTransform().topLeftCorner<3, 3>().isApprox(q, 1e-9)));
	EXPECT_LT((run.algorithm.procrustesTransform().topRightCorner<3, 1>().norm()), 1e-9);
	EXPECT_TRUE((run.algorithm.rigidTransform().topLeftCorner<3, 3>().isApprox(q, 1e-9)));
}

TEST(RelativeCalibrationAlgorithm, MirroredMotionsStillGiveAProperRotation)
{
	// Translations mirrored in z with identity rotations cannot be matched by any rotation. The
	// test checks only that the result is still orthonormal with determinant +1.
	std::vector<Eigen::Matrix4d> a, b;
	for (const auto& p : robotPoses(10))
	{
		a.push_back(pose(Eigen::Matrix3d::Identity(), p.topRightCorner<3, 1>()));
		b.push_back(pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1, 1, -1).asDiagonal() * p.topRightCorner<3, 1>()));
	}
	CalibrationRun run(a, b);
	run.algorithm.compute();
	ASSERT_EQ(run.algorithm.status(), Algorithm::Success);
	const Eigen::Matrix3d r = run.algorithm.procrustesTransform().topLeftCorner<3, 3>();
	EXPECT_NEAR(r.determinant(), 1.0, 1e-9);
	EXPECT_TRUE((r.transpose() * r).isIdentity(1e-9));
}

TEST(RelativeCalibrationAlgorithm, MotionsThatDetermineNoRotationFailWithoutNumbersThatAreNot)
{
	struct Case
	{
		const char* what;
		std::vector<Eigen::Matrix4d> poses;
		const char* message;
	};
	// No motion at all, motions all along x (10·i² never repeats a position), and only two motions
	// from three poses. Lowering minNumberOfSamples to 3 lets each case reach the motion checks. A
	// still robot is expected to get the same "at least 3 motions" message as two motions.
	std::vector<Eigen::Matrix4d> still(6, pose(Eigen::Matrix3d::Identity(), {1, 2, 3}));
	std::vector<Eigen::Matrix4d> line;
	for (int i = 0; i < 6; ++i)
		line.push_back(pose(Eigen::Matrix3d::Identity(), {10.0 * i * i, 0, 0}));
	std::vector<Eigen::Matrix4d> twoMotions = {pose(Eigen::Matrix3d::Identity(), {0, 0, 0}),
		pose(Eigen::Matrix3d::Identity(), {10, 0, 0}), pose(Eigen::Matrix3d::Identity(), {10, 10, 0})};
	const std::vector<Case> cases = {
		{"a robot that never moves", still, "at least 3 motions"},
		{"motions along one line", line, "lie along one line"},
		{"two motions", twoMotions, "at least 3 motions"},
	};
	for (const Case& c : cases)
	{
		Log::ScopedCapture log;
		auto b = c.poses;
		for (auto& p : b)
			p.topRightCorner<3, 1>() *= 2.0;
		CalibrationRun run(c.poses, b);
		run.algorithm.minNumberOfSamples = 3;
		run.algorithm.compute();
		EXPECT_EQ(run.algorithm.status(), Algorithm::Error) << c.what;
		EXPECT_EQ(log->countContaining(c.message), 1u) << c.what;
		// On failure, the results keep their defaults of scale 1 and identity, and no NaN reaches
		// the log.
		EXPECT_EQ(run.algorithm.procrustesScale(), 1.0) << c.what;
		EXPECT_EQ(run.algorithm.procrustesTransform(), Eigen::Matrix4d::Identity()) << c.what;
		EXPECT_EQ(run.algorithm.rigidTransform(), Eigen::Matrix4d::Identity()) << c.what;
		EXPECT_EQ(log->countContaining("nan"), 0u) << c.what;
	}
}

TEST(RelativeCalibrationAlgorithm, ReportIsAppendedPerRunAndAFolderItCannotUseIsAnError)
{
	// Two runs on the same folder must leave two summaries, because the report is appended. With 8
	// samples, the last motion is "Motion 6 to 7".
	const auto a = robotPoses(8);
	auto b = a;
	for (auto& p : b)
		p.topRightCorner<3, 1>() *= 2.0;
	CalibrationRun run(a, b);
	run.algorithm.compute();
	run.algorithm.compute();
	ASSERT_EQ(run.algorithm.status(), Algorithm::Success);
	const std::string report = run.report();
	const size_t first = report.find("Validation summary");
	ASSERT_NE(first, std::string::npos);
	EXPECT_NE(report.find("Validation summary", first + 1), std::string::npos);
	EXPECT_NE(report.find("Motion 6 to 7"), std::string::npos);

	// A folder that is given but cannot take the report: a missing one, a file,
	// and (where permissions bind the test's user) one that is read-only.
	const std::string file = run.folder.write("not-a-folder", "").toString();
	std::vector<std::string> unusable = {run.folder.path().toString() + "/missing", file};
	const std::string readOnly = run.folder.path().toString() + "/read-only";
	std::filesystem::create_directory(readOnly);
	std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
	// Root bypasses permission bits, so the read-only folder is only expected to fail for other
	// users.
	if (geteuid() != 0)
		unusable.push_back(readOnly);
	for (const std::string& folder : unusable)
	{
		Log::ScopedCapture log;
		run.algorithm.outputFilePath = folder;
		run.algorithm.compute();
		EXPECT_EQ(run.algorithm.status(), Algorithm::Error) << folder;
		// Exactly one error per unusable folder, and the scale computed before the report step
		// stays readable.
		EXPECT_EQ(log->texts(Log::Error, "").size(), 1u) << folder;
		EXPECT_EQ(log->countContaining("The validation report could not be opened for appending: \"" + folder +
					  "/relative_calibration_validation_log.txt\"; check that the folder in \"outputFilePath\" exists and "
					  "is writable"),
			1u)
			<< folder;
		// The fit itself was done and stays available.
		EXPECT_NEAR(run.algorithm.procrustesScale(), 0.5, 1e-12);
	}
	// Restores access so the temporary folder can be removed.
	std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

TEST(RelativeCalibrationAlgorithm, TheDefaultEmptyReportFolderAsksForNoReport)
{
	// With the default empty folder, the report is not written anywhere: the root path and the
	// working directory are checked by file size (0 when absent) before and after. The single
	// informational message is the only mention of "outputFilePath".
	const auto a = robotPoses(8);
	auto b = a;
	for (auto& p : b)
		p.topRightCorner<3, 1>() *= 2.0;
	TrackingSequence first = sequence(a), second = sequence(b);
	RelativeCalibrationAlgorithm algorithm(&first, &second);
	ASSERT_EQ(algorithm.outputFilePath.value(), "");
	// Where an empty folder would put the report if it were taken as a path.
	const std::vector<std::filesystem::path> candidates = {
		"/relative_calibration_validation_log.txt", std::filesystem::current_path() / "relative_calibration_validation_log.txt"};
	auto snapshot = [&] {
		std::vector<std::uintmax_t> sizes;
		for (const auto& path : candidates)
			sizes.push_back(std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0);
		return sizes;
	};
	const auto before = snapshot();

	Log::ScopedCapture log(Log::Debug);
	algorithm.compute();
	EXPECT_EQ(algorithm.status(), Algorithm::Success);
	EXPECT_NEAR(algorithm.procrustesScale(), 0.5, 1e-12);
	EXPECT_EQ(snapshot(), before) << "no report written anywhere";
	EXPECT_EQ(log->countContaining("outputFilePath"), 1u);
	EXPECT_TRUE(log->contains(Log::Info, "",
		"No validation report is written: \"outputFilePath\" is empty; set it to a folder to keep the report in "
		"relative_calibration_validation_log.txt"));
	EXPECT_TRUE(log->texts(Log::Warning, "").empty());
	EXPECT_TRUE(log->texts(Log::Error, "").empty());
}

TEST(RelativeCalibrationAlgorithm, ParametersAndTheirDefaults)
{
	TrackingSequence a, b;
	RelativeCalibrationAlgorithm algorithm(&a, &b);
	std::vector<std::string> names;
	// Checks the parameter names in this exact order, then the defaults. The image-stream index is
	// hidden when two sequences are given. With three tracking sequences in an image set, it
	// ranges over 0 to 2 and is shown.
	for (const ParameterBase* p : algorithm.parameters())
		names.push_back(p->name());
	EXPECT_EQ(names,
		(std::vector<std::string>{
			"markerConfiguration", "minimumTranslation", "outputFilePath", "imageTrackingStream", "minNumberOfSamples"}));
	EXPECT_EQ(algorithm.minimumTranslation.value(), 1e-6);
	EXPECT_EQ(algorithm.minNumberOfSamples.value(), 5);
	EXPECT_EQ(algorithm.imageTrackingStream.attribute("hidden"), "true");

	TrackedSharedImageSet images("frames");
	images.addTracking(std::make_unique<TrackingSequence>());
	images.addTracking(std::make_unique<TrackingSequence>());
	images.addTracking(std::make_unique<TrackingSequence>());
	RelativeCalibrationAlgorithm imageMode(&images);
	EXPECT_EQ(imageMode.imageTrackingStream.attribute("min"), "0");
	EXPECT_EQ(imageMode.imageTrackingStream.attribute("max"), "2");
	EXPECT_FALSE(imageMode.imageTrackingStream.hasAttribute("hidden"));

	// The marker configuration is a sub-block of its own.
	Properties stored;
	// The marker configuration is stored as its own sub-block and restored from it into a fresh
	// instance.
	algorithm.markerConfiguration().gridWidth = 7;
	algorithm.configuration(&stored);
	ASSERT_NE(stored.subProperties("markerConfiguration"), nullptr);
	RelativeCalibrationAlgorithm restored(&a, &b);
	restored.configure(&stored);
	EXPECT_EQ(restored.markerConfiguration().gridWidth, 7);
}

TEST(RelativeCalibrationAlgorithm, CreatesItselfForTwoSequencesOrOneTrackedImageSet)
{
	TrackingSequence a, b, c;
	TrackedSharedImageSet tracked;
	tracked.addTracking(std::make_unique<TrackingSequence>());
	TrackedSharedImageSet untracked;
	SharedImageSet plain;
	struct Case
	{
		const char* what;
		DataList inputs;
		bool compatible;
	};
	// Only exactly two sequences, or one image set that carries tracking, are accepted.
	// createCompatible is asked both without and with an output pointer, and anything it creates
	// is deleted here.
	const std::vector<Case> cases = {
		{"nothing", DataList(), false},
		{"two sequences", DataList({&a, &b}), true},
		{"three sequences", DataList({&a, &b, &c}), false},
		{"one sequence", DataList({&a}), false},
		{"a tracked image set", DataList({&tracked}), true},
		{"an image set without tracking", DataList({&untracked}), false},
		{"a plain image set", DataList({&plain}), false},
		{"two image sets", DataList({&tracked, &untracked}), false},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(RelativeCalibrationAlgorithm::createCompatible(c.inputs), c.compatible) << c.what;
		Algorithm* created = nullptr;
		EXPECT_EQ(RelativeCalibrationAlgorithm::createCompatible(c.inputs, &created), c.compatible) << c.what;
		EXPECT_EQ(created != nullptr, c.compatible) << c.what;
		delete created;
	}
	Log::ScopedCapture log;
	// An image set without tracking is refused with a warning.
	RelativeCalibrationAlgorithm::createCompatible(DataList({&untracked}));
	EXPECT_TRUE(log->contains(Log::Warning, "", "The images do not contain tracking sequence"));
}

namespace {

/// A detector that answers from a script, frame by frame; the frame is told by
/// the width of the image (frame i is i + 1 pixels wide).
class ScriptedDetection : public MarkerDetection
{
public:
	struct Frame
	{
		bool found = false;
		Eigen::Matrix4d pose = Eigen::Matrix4d::Zero();
		double error = 0.0;
	};

	explicit ScriptedDetection(std::vector<Frame> frames)
		: m_frames(std::move(frames))
	{}

	bool detectMarker(const SharedImage& image, SharedImage*) override
	{
		// Width w selects frame w − 1; trackedImages makes frame i exactly i + 1 pixels wide.
		m_current = image.width() - 1;
		return m_frames.at(static_cast<size_t>(m_current)).found;
	}

	Eigen::Matrix4d pose(double* error, std::vector<Eigen::Vector2d>*) const override
	{
		*error = m_frames.at(static_cast<size_t>(m_current)).error;
		return m_frames.at(static_cast<size_t>(m_current)).pose;
	}

private:
	std::vector<Frame> m_frames;
	int m_current = 0;
};

// Each detector it creates gets its own copy of `script`, so the script must be set before
// computing or extracting.
class ScriptedRelativeCalibration : public RelativeCalibrationAlgorithm
{
public:
	using RelativeCalibrationAlgorithm::RelativeCalibrationAlgorithm;
	std::vector<ScriptedDetection::Frame> script;

protected:
	std::unique_ptr<MarkerDetection> createMarkerDetection() const override
	{
		return std::make_unique<ScriptedDetection>(script);
	}
};

/// A tracked image set of `frames` tiny images with a camera calibration and
/// one tracking sequence of `samples` robot poses.
std::unique_ptr<TrackedSharedImageSet> trackedImages(int frames, int samples, bool calibrated = true)
{
	// The frame count and the robot sample count are independent, so tests can make them differ.
	// With calibrated false, the camera matrix stays all zeros, which the tests expect to be
	// reported as no calibration.
	auto set = std::make_unique<TrackedSharedImageSet>("frames");
	for (int i = 0; i < frames; ++i)
		set->add(std::make_shared<SharedImage>(i + 1, 1, 1));
	Eigen::Matrix3d k = Eigen::Matrix3d::Zero();
	if (calibrated)
		k << 800, 0, 320, 0, 800, 240, 0, 0, 1;
	set->components().add(
		std::make_unique<CameraCalibrationDataComponent>(k, CameraCalibrationDataComponent::Distortion::Zero()));
	auto robot = std::make_unique<TrackingSequence>();
	for (const auto& p : robotPoses(samples))
		robot->add(p);
	set->addTracking(std::move(robot));
	return set;
}

// A found marker at `pose` with a reprojection error that defaults to 0.5.
ScriptedDetection::Frame markerAt(const Eigen::Matrix4d& pose, double error = 0.5)
{
	return {true, pose, error};
}

}  // namespace

TEST(RelativeCalibrationAlgorithm, MarkerPosesAreTakenFromTheFramesWhereTheMarkerWasFound)
{
	auto images = trackedImages(10, 5);
	ScriptedRelativeCalibration algorithm(images.get());
	algorithm.script.resize(10);
	for (int i : {0, 2, 3, 7})
		algorithm.script[static_cast<size_t>(i)] = markerAt(pose(Eigen::Matrix3d::Identity(), {double(i), 0, 500}));

	Log::ScopedCapture log;
	// Frames 0, 2, 3 and 7 are found, so the fourth marker comes from frame 7 and carries x = 7.
	auto [markers, frames] = algorithm.extractMarkerPosesFromImages();
	ASSERT_TRUE(markers);
	EXPECT_EQ(markers->size(), 4);
	EXPECT_EQ(frames, (std::vector<int>{0, 2, 3, 7}));
	EXPECT_EQ(markers->rawMatrix(3)(0, 3), 7.0);
	EXPECT_TRUE(log->contains(Log::Info, "", "Marker detection complete: 4 successful, 6 failed out of 10 frames"));
	EXPECT_TRUE(log->contains(Log::Warning, "", "Frame 1: No marker detected"));

	// Robot samples are kept at the accepted frame indices that exist. With 5 samples, frame 7 is
	// dropped, leaving frames 0, 2 and 3, so entry 2 is robot sample 3. A null sequence or an
	// empty index list yields null.
	auto robot = algorithm.filterTrackingSequence(images->tracking(0), frames);
	ASSERT_TRUE(robot);
	ASSERT_EQ(robot->size(), 3);
	EXPECT_EQ(robot->rawMatrix(2), images->tracking(0)->rawMatrix(3));
	EXPECT_TRUE(log->contains(Log::Info, "", "Filtered tracking sequence: 5 to 3 frames"));
	EXPECT_FALSE(algorithm.filterTrackingSequence(nullptr, frames));
	EXPECT_FALSE(algorithm.filterTrackingSequence(images->tracking(0), {}));

	// Four marker poses against three robot poses cannot be paired.
	algorithm.minNumberOfSamples = 1;
	algorithm.compute();
	EXPECT_EQ(algorithm.status(), Algorithm::Error);
	EXPECT_TRUE(log->contains(Log::Error, "", "Tracking sequences must have the same length"));
}

TEST(RelativeCalibrationAlgorithm, PosesWithLargeReprojectionErrorsOrOfZerosAreRefused)
{
	auto images = trackedImages(4, 4);
	ScriptedRelativeCalibration algorithm(images.get());
	const Eigen::Matrix4d somewhere = pose(Eigen::Matrix3d::Identity(), {0, 0, 500});
	// An error of 5.0 is refused while 4.999 passes, and an all-zero pose and a NaN error are
	// refused too, leaving only frame 1.
	algorithm.script = {markerAt(somewhere, 5.0), markerAt(somewhere, 4.999), markerAt(Eigen::Matrix4d::Zero(), 0.1),
		markerAt(somewhere, std::nan(""))};
	Log::ScopedCapture log;
	auto [markers, frames] = algorithm.extractMarkerPosesFromImages();
	EXPECT_EQ(frames, std::vector<int>{1});
	for (int refused : {0, 2, 3})
		EXPECT_TRUE(
			log->contains(Log::Warning, "", "Frame " + std::to_string(refused) + ": Marker detected but pose estimation failed"));
}

TEST(RelativeCalibrationAlgorithm, ImageModeFailuresEndTheRunWithAReason)
{
	struct Case
	{
		const char* what;
		bool calibrated;
		bool markers;
		int trackingIndex;
		std::vector<std::string> messages;
	};
	// A zero camera matrix, no detections at all, and tracking indices one past the end and below
	// zero each end the run with an error and the listed reasons.
	const std::vector<Case> cases = {
		{"camera matrix of zeros", false, true, 0,
			{"No camera calibration found in tracked image set", "Failed to retrieve target sequence!"}},
		{"no marker anywhere", true, false, 0, {"No markers detected in any frame!", "Failed to retrieve target sequence!"}},
		{"tracking index one past the end", true, true, 1,
			{"Selected tracking stream index is out of the range! frames contains 1 tracking sequences"}},
		{"negative tracking index", true, true, -1,
			{"Selected tracking stream index is out of the range! frames contains 1 tracking sequences"}},
	};
	for (const Case& c : cases)
	{
		auto images = trackedImages(6, 6, c.calibrated);
		ScriptedRelativeCalibration algorithm(images.get());
		algorithm.script.resize(6);
		if (c.markers)
			for (auto& frame : algorithm.script)
				frame = markerAt(pose(Eigen::Matrix3d::Identity(), {0, 0, 500}));
		algorithm.imageTrackingStream = c.trackingIndex;
		Log::ScopedCapture log;
		algorithm.compute();
		EXPECT_EQ(algorithm.status(), Algorithm::Error) << c.what;
		for (const std::string& message : c.messages)
			EXPECT_TRUE(log->contains(Log::Error, "", message)) << c.what << ": " << message;
	}

	// A set with no calibration component at all makes extraction return a null sequence.
	TrackedSharedImageSet uncalibrated;
	uncalibrated.addTracking(std::make_unique<TrackingSequence>());
	ScriptedRelativeCalibration withoutComponent(&uncalibrated);
	Log::ScopedCapture log;
	EXPECT_FALSE(withoutComponent.extractMarkerPosesFromImages().first);
	EXPECT_TRUE(log->contains(Log::Error, "", "No camera calibration found in tracked image set"));
}

TEST(RelativeCalibrationAlgorithm, ImageModeCalibratesTheRobotAgainstTheMarkerPoses)
{
	// A camera fixed in the world sees a marker carried by the robot: marker
	// poses camera_T_world · robot pose · flange_T_marker, here a pure rotation.
	const int frames = 12;
	auto images = trackedImages(frames, frames);
	const Eigen::Matrix3d q = rotation(0.6, Eigen::Vector3d(1, 0.2, -0.4));
	const Eigen::Matrix4d cameraFromWorld = pose(rotation(2.5, Eigen::Vector3d::UnitX()), {-400, 10, 900});
	ScriptedRelativeCalibration algorithm(images.get());
	Testing::TemporaryDirectory folder;
	algorithm.outputFilePath = folder.path().toString();
	// Frame 4 is scripted as not found, so 11 marker and robot pairs remain. The camera's world
	// pose cancels between frames, so the fit must find q with scale 1.
	for (int i = 0; i < frames; ++i)
		algorithm.script.push_back(i == 4
				? ScriptedDetection::Frame{}
				: markerAt(cameraFromWorld * images->tracking(0)->rawMatrix(i) * pose(q, Eigen::Vector3d::Zero())));
	algorithm.compute();
	ASSERT_EQ(algorithm.status(), Algorithm::Success);
	EXPECT_TRUE((algorithm.procrustesTransform().topLeftCorner<3, 3>().isApprox(q, 1e-9)));
	EXPECT_NEAR(algorithm.procrustesScale(), 1.0, 1e-9);
	OwningDataList outputs = algorithm.takeOutput();
	ASSERT_EQ(outputs.size(), 2u);
	EXPECT_EQ(dynamic_cast<TrackingSequence*>(outputs[0])->size(), frames - 1);
}

// Real detection on rendered images. Tracking moves the flange at most 12, 10 and 25 along the
// axes and tilts it up to 4° about (1, 2, 0). Each detected board position must lie within 1.0 of
// the truth before the fit runs.
TEST(RelativeCalibrationAlgorithm, ImageModeFindsTheMarkerInRenderedCameraImages)
{
	// A fixed camera sees a chessboard carried by the robot, the board's frame
	// turned against the flange by a pure rotation.
	const MarkerConfiguration board(MarkerConfiguration::Type::Chessboard, 9, 6, 20.0);
	const Eigen::Matrix3d k = Testing::cameraMatrix();
	const Eigen::Matrix3d q = rotationDeg(20, Eigen::Vector3d(0, 0, 1)) * rotationDeg(10, Eigen::Vector3d(1, 0, 0));
	const Eigen::Matrix4d flange_T_marker = pose(q, Eigen::Vector3d::Zero());
	// The camera sees the board's face from 700 mm, the board's centre near the optical axis.
	const Eigen::Matrix4d camera_T_world = pose(Eigen::Matrix3d::Identity(), {-80, -50, 700});
	auto images = std::make_unique<TrackedSharedImageSet>("camera");
	images->components().add(
		std::make_unique<CameraCalibrationDataComponent>(k, CameraCalibrationDataComponent::Distortion::Zero()));
	auto robot = std::make_unique<TrackingSequence>("flange");
	const int frames = 10;
	for (int i = 0; i < frames; ++i)
	{
		const Eigen::Vector3d t(12 * std::sin(1.7 * i), 10 * std::cos(1.1 * i), 25 * std::sin(0.9 * i + 0.5));
		const Eigen::Matrix4d world_T_flange = pose(rotationDeg(4.0 * std::sin(i), Eigen::Vector3d(1, 2, 0)), t);
		robot->add(world_T_flange);
		images->add(
			std::make_shared<SharedImage>(Testing::renderBoard(board, k, camera_T_world * world_T_flange * flange_T_marker)));
	}
	images->addTracking(std::move(robot));

	RelativeCalibrationAlgorithm algorithm(images.get());
	algorithm.markerConfiguration() = board;
	Testing::TemporaryDirectory folder;
	algorithm.outputFilePath = folder.path().toString();
	Log::ScopedCapture log;
	const auto [markers, accepted] = algorithm.extractMarkerPosesFromImages();
	ASSERT_TRUE(markers);
	ASSERT_EQ(markers->size(), frames);
	for (int i = 0; i < frames; ++i)
	{
		const Eigen::Matrix4d truth = camera_T_world * images->tracking(0)->rawMatrix(i) * flange_T_marker;
		EXPECT_LT((markers->rawMatrix(i).topRightCorner<3, 1>() - truth.topRightCorner<3, 1>()).norm(), 1.0) << i;
	}
	algorithm.compute();
	ASSERT_EQ(algorithm.status(), Algorithm::Success);
	// Motions of a few centimetres seen from 70 cm: the rotation within a degree, the scale within 2 %.
	const Eigen::Matrix3d r = algorithm.procrustesTransform().topLeftCorner<3, 3>();
	EXPECT_LT(Eigen::AngleAxisd(Eigen::Matrix3d(r.transpose() * q)).angle() * 180.0 / M_PI, 1.0);
	EXPECT_NEAR(algorithm.procrustesScale(), 1.0, 0.02);
}
