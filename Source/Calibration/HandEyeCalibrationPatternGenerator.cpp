/*
 * Drives a robot through a grid, star or zig-zag pattern around a configured starting pose, and
 * records poses at each capture. At each capture it moves, waits, captures with retries and
 * records the flange and effector poses with the detected marker poses. executeCalibrationPattern
 * picks the walk. Each walk sends its targets through captureStep into moveAndCapture, which calls
 * tryCaptureMarkerWithRetries, processSamples and then storeDataForDebugging. After each grid
 * point or star ray end, the walk rotates or pivots about that pose. The walks check an atomic
 * stop flag, set by requestStop, between steps. resetStop clears the flag and replaces every
 * sample and image container before a new run.
 */
#include "Source/Calibration/HandEyeCalibrationPatternGenerator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Host/Core/Log.h"
#include "Host/Data/DataGroup.h"
#include "Host/Vision/SharedImage.h"
#include "Host/Vision/SharedImageSet.h"
#include "Host/Vision/TrackedSharedImageSet.h"
#include "Source/Calibration/HandEyeCalibrationDataCapture.h"
#include "Source/Calibration/HandEyeCalibrationRobotMotion.h"

namespace Kestrova {
namespace Robotics {
namespace {

constexpr double pi = 3.141592653589793;
/// Angles below this (radians) count as no rotation.
constexpr double smallestAngle = 1e-6;
/// Longest sleep between two looks at the stop flag while the robot settles.
constexpr long settleSliceMs = 10;

using DataCaptureMode = HandEyeCalibrationPatternGenerator::DataCaptureMode;
using TranslationPattern = HandEyeCalibrationPatternGenerator::TranslationPattern;

// The generator's lines carry no category: its callers show them in their own run log.
void logLine(int level, const std::string& text)
{
	Log::log(level, "", text);
}

double radians(double degrees)
{
	// Example: 5 degrees, the default rotation step, gives about 0.0873 radians.
	return pi * degrees / 180.0;
}

// Pure rotation with zero translation. Multiplied on the right of a pose it turns about that
// pose's own axis; on the left it turns about a world axis.
Eigen::Isometry3d rotation(const Eigen::Vector3d& axis, double angle)
{
	Eigen::Isometry3d result = Eigen::Isometry3d::Identity();
	result.linear() = Eigen::AngleAxisd(angle, axis).toRotationMatrix();
	return result;
}

// Keeps the pose's orientation and replaces only its position, so every grid point and ray end
// shares the start orientation.
Eigen::Isometry3d withTranslation(const Eigen::Isometry3d& pose, const Eigen::Vector3d& translation)
{
	Eigen::Isometry3d result = pose;
	result.translation() = translation;
	return result;
}

// Index 0, 1, 2 gives X, Y, Z; the callers loop only over those three.
const Eigen::Vector3d& axisOf(int index)
{
	static const Eigen::Vector3d axes[3] = {Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitZ()};
	return axes[index];
}

std::shared_ptr<TrackingSequence> emptySequence()
{
	return std::make_shared<TrackingSequence>("");
}

}  // namespace

// Called once per capture step with the step counter, whether or not a sample was recorded. In
// capture mode None every step is logged as failed, because moveAndCapture then returns false.
void logSampleAcquisitionResult(int index, bool success)
{
	const std::string rule(25, '#');
	logLine(Log::Info, rule);
	if (success)
		logLine(Log::Info, "Sample: " + std::to_string(index) + " Succesfully acquired\n");
	else
		logLine(Log::Info, "Failed to Acquire Sample: " + std::to_string(index));
	logLine(Log::Info, rule);
}

HandEyeCalibrationPatternGenerator::HandEyeCalibrationPatternGenerator(
	std::shared_ptr<HandEyeCalibrationRobotMotion> robotMotion, std::shared_ptr<HandEyeCalibrationDataCapture> dataCapture)
	: m_robotMotion(std::move(robotMotion))
	, m_dataCapture(std::move(dataCapture))
{
	// Both collaborators are dereferenced without further checks everywhere below, so a null one
	// is refused here.
	if (!m_robotMotion || !m_dataCapture)
		throw std::invalid_argument("A hand-eye calibration pattern needs a robot motion and a data capture");
	m_robotFlangeSamples = emptySequence();
	m_robotEffectorSamples = emptySequence();
	m_cameraSamples1 = emptySequence();
	m_cameraImages1 = std::make_shared<SharedImageSet>();
	m_markerImages1 = std::make_shared<SharedImageSet>();
	// Second-camera containers exist only when the data capture itself reports Stereo, not when
	// only the dataCaptureMode parameter does. validateSetupContainers refuses a Stereo run
	// without them.
	if (m_dataCapture->captureMode() == DataCaptureMode::Stereo)
		createStereoContainers();
}

HandEyeCalibrationPatternGenerator::~HandEyeCalibrationPatternGenerator() = default;

void HandEyeCalibrationPatternGenerator::createStereoContainers()
{
	m_cameraImages2 = std::make_shared<SharedImageSet>();
	m_markerImages2 = std::make_shared<SharedImageSet>();
	m_cameraSamples2 = emptySequence();
}

// The base block is configured first, then the parameters, and both read the same properties.
void HandEyeCalibrationPatternGenerator::configure(const Properties* properties)
{
	Configurable::configure(properties);
	parameters.configure(properties);
}

void HandEyeCalibrationPatternGenerator::configuration(Properties* properties) const
{
	Configurable::configuration(properties);
	parameters.configuration(properties);
}

// The translation of this pose is the grid centre and the origin of the star and the shape. Its
// rotation orients the star rays, the shape and every captured pose.
Eigen::Isometry3d HandEyeCalibrationPatternGenerator::startingPose() const
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	pose.matrix() = parameters.calibrationStartingPose.value();
	return pose;
}

// A pattern value outside the three enumerators runs nothing.
void HandEyeCalibrationPatternGenerator::executeCalibrationPattern()
{
	switch (parameters.translationPattern.value())
	{
		case TranslationPattern::Star: moveAlongStarPattern(); break;
		case TranslationPattern::Grid: moveAlongGridPattern(); break;
		case TranslationPattern::Counterbore: moveAlongPredefinedShape(); break;
	}
}

bool HandEyeCalibrationPatternGenerator::moveAndCapture(std::optional<Eigen::Isometry3d> target)
{
	// The lock is held for the whole move, wait and capture, so a second caller waits until this
	// step has finished.
	std::lock_guard<std::mutex> lock(m_captureMutex);
	// Cleared first so that every early return leaves it false. The star walk reads it to decide
	// whether to rotate about the ray end.
	m_reachedLastTarget = false;
	if (stopRequested())
		return false;
	if (!validateSetupContainers())
		return false;
	if (target)
	{
		// true marks this as a capture move, unlike the moves back made through plainMoveTo.
		if (!m_robotMotion->moveTo(*target, true))
		{
			logLine(Log::Error, "Move operation failed");
			return false;
		}
		m_lastTargetPose = *target;
		m_reachedLastTarget = true;
	}
	// With no cameras the robot still moves, but nothing is captured or stored and the step counts
	// as failed.
	if (parameters.dataCaptureMode.value() == DataCaptureMode::None)
		return false;

	// The default is 3000 ms. settle looks at the stop flag at least every 10 ms, so a stop cuts
	// the wait short.
	const long waitMs = parameters.waitBeforeCaptureMs.value();
	logLine(Log::Info, "Waiting " + std::to_string(waitMs) + "ms before capture");
	if (waitMs > 0)
		settle(waitMs);
	// A stop during the wait: nothing was captured at this pose, so nothing is stored.
	if (stopRequested())
		return false;

	const bool ok = tryCaptureMarkerWithRetries();
	// This runs whether or not a sample was recorded. The debug recordings therefore gain one
	// entry per capture step and stay paired by index.
	storeDataForDebugging();
	if (ok)
		logLine(Log::Info, "Successfully stored the image data and the robot pose");
	return ok;
}

// Example: 25 ms sleeps 10, 10 and 5 ms. steady_clock keeps the deadline unaffected by wall-clock
// changes. A flag already set returns at once.
void HandEyeCalibrationPatternGenerator::settle(long milliseconds) const
{
	using Clock = std::chrono::steady_clock;
	const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
	while (!m_stopFlag.load())
	{
		const Clock::time_point now = Clock::now();
		if (now >= end)
			return;
		std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(settleSliceMs)));
	}
}

// Each attempt captures anew, and only a complete sample from processSamples ends the loop; a
// failed attempt appends nothing. With zero or negative attempts nothing is captured and the
// result is false. Example: the default 5 allows four failed attempts before a fifth success.
bool HandEyeCalibrationPatternGenerator::tryCaptureMarkerWithRetries()
{
	const int attempts = parameters.retryMarkerAttempts.value();
	for (int attempt = 1; attempt <= attempts; ++attempt)
	{
		if (m_stopFlag.load())
			return false;
		if (m_dataCapture->capture() && processSamples())
			return true;
	}
	return false;
}

// Every pose is read before any check. The robot poses are required in every mode; marker poses
// are required only for the cameras the mode uses.
bool HandEyeCalibrationPatternGenerator::processSamples()
{
	const DataCaptureMode mode = parameters.dataCaptureMode.value();
	const std::optional<Eigen::Isometry3d> marker1 = m_dataCapture->detectedMarkerPose(0);
	const std::optional<Eigen::Isometry3d> marker2 =
		mode == DataCaptureMode::Stereo ? m_dataCapture->detectedMarkerPose(1) : std::nullopt;
	const std::optional<Eigen::Isometry3d> flange = m_robotMotion->currentFlangePose();
	const std::optional<Eigen::Isometry3d> effector = m_robotMotion->currentEffectorPose();

	if (!flange)
	{
		logLine(Log::Error, "Failed to retrieve last flange pose, skipping pose");
		return false;
	}
	if (!effector)
	{
		logLine(Log::Error, "Failed to retrieve last endEffector pose, skipping pose");
		return false;
	}
	const bool withCamera = mode == DataCaptureMode::Mono || mode == DataCaptureMode::Stereo;
	if (withCamera && !marker1)
	{
		logLine(Log::Error, "Failed to retrieve pose from marker image (first camera stream)");
		return false;
	}
	if (mode == DataCaptureMode::Stereo && !marker2)
	{
		logLine(Log::Error, "Failed to retrieve pose from marker image (second camera stream)");
		return false;
	}

	// The sequences grow only after every check has passed, so entry n of each belongs to the same
	// sample.
	m_robotFlangeSamples->add(flange->matrix());
	m_robotEffectorSamples->add(effector->matrix());
	if (withCamera)
		m_cameraSamples1->add(marker1->matrix());
	if (mode == DataCaptureMode::Stereo)
		m_cameraSamples2->add(marker2->matrix());

	CalibrationSample sample;
	sample.flangePose = *flange;
	sample.effectorPose = *effector;
	if (withCamera)
		sample.markerPose1 = *marker1;
	if (mode == DataCaptureMode::Stereo)
		sample.markerPose2 = marker2;
	// Emitted only once the sequences already hold the sample.
	sampleAcquired.emitSignal(sample);
	return true;
}

// Checks only the sample sequences the current dataCaptureMode needs. The image sets are checked
// when images are stored instead.
bool HandEyeCalibrationPatternGenerator::validateSetupContainers()
{
	auto fail = [](const std::string& text) {
		logLine(Log::Error, text);
		return false;
	};
	if (!m_robotFlangeSamples)
		return fail("Robot (flange) samples storage not initialized");
	if (!m_robotEffectorSamples)
		return fail("Robot (end-effector) samples storage not initialized");
	switch (parameters.dataCaptureMode.value())
	{
		case DataCaptureMode::None: return true;
		case DataCaptureMode::Mono:
			return m_cameraSamples1 ? true : fail("Camera-1 samples storage not initialized (mono capture)");
		case DataCaptureMode::Stereo:
			return m_cameraSamples1 && m_cameraSamples2
				? true
				: fail("Stereo capture requires cameraSamples1 and cameraSamples2 initialized");
	}
	// Reached only for a mode value outside the three enumerators.
	return fail("Unknown Data Capture Mode");
}

void HandEyeCalibrationPatternGenerator::storeDataForDebugging()
{
	// Poses and images are appended together, one of each per capture step, so
	// that they pair by index; what a collaborator cannot report is stored as
	// an identity pose or an empty image.
	const std::optional<Eigen::Isometry3d> flange = m_robotMotion->currentFlangePose();
	const std::optional<Eigen::Isometry3d> effector = m_robotMotion->currentEffectorPose();
	m_recordedFlangePoses.add(flange ? flange->matrix() : Eigen::Matrix4d::Identity());
	m_recordedEffectorPoses.add(effector ? effector->matrix() : Eigen::Matrix4d::Identity());

	const DataCaptureMode mode = parameters.dataCaptureMode.value();
	// Mode None stores no images, but the poses above are still recorded.
	if (mode == DataCaptureMode::None)
		return;
	auto store = [](const std::shared_ptr<SharedImage>& image, SharedImageSet* set) {
		if (!set)
			return;
		if (!image)
		{
			set->add(std::make_shared<SharedImage>());
			return;
		}
		// The set receives image->clone() taken after makeExclusive into main memory, not the
		// pointer the capture handed out.
		image->makeExclusive(SharedImage::MainMemory);
		set->add(std::shared_ptr<SharedImage>(image->clone()));
	};
	// Mono handles camera 0 only; Stereo adds camera 1. If camera 1's sets were never created,
	// nothing is stored for it.
	const int cameras = mode == DataCaptureMode::Stereo ? 2 : 1;
	for (int camera = 0; camera < cameras; ++camera)
	{
		SharedImageSet* cameraImages = camera == 0 ? m_cameraImages1.get() : m_cameraImages2.get();
		SharedImageSet* markerImages = camera == 0 ? m_markerImages1.get() : m_markerImages2.get();
		if (cameraImages)
			store(m_dataCapture->cameraImage(camera), cameraImages);
		if (markerImages)
			store(m_dataCapture->markerImage(camera), markerImages);
	}
}

OwningDataList HandEyeCalibrationPatternGenerator::recordedData() const
{
	OwningDataList list;
	// The poses are copied once and reused, so every tracked image set and both returned sequences
	// carry the same poses.
	const TrackingSequence flangePoses = m_recordedFlangePoses;
	const TrackingSequence effectorPoses = m_recordedEffectorPoses;
	const DataCaptureMode mode = parameters.dataCaptureMode.value();
	// In mode None the list is empty, even if poses were recorded.
	if (mode == DataCaptureMode::None)
		return list;

	// Each tracked set pairs image n with flange pose n and effector pose n. This pairing holds
	// because storeDataForDebugging appends one of each per step.
	auto trackedImages = [&](const SharedImageSet& images) {
		auto set = std::make_unique<TrackedSharedImageSet>();
		for (const auto& image : images.images())
			set->add(image);
		set->addTracking(std::make_unique<TrackingSequence>(flangePoses));
		set->addTracking(std::make_unique<TrackingSequence>(effectorPoses));
		set->setUseTimestamps(false);
		return set;
	};
	auto cameraGroup = std::make_unique<DataGroup>("Tracked Camera Images");
	if (m_cameraImages1)
		cameraGroup->add(trackedImages(*m_cameraImages1));
	if (mode == DataCaptureMode::Stereo && m_cameraImages2)
		cameraGroup->add(trackedImages(*m_cameraImages2));

	// Marker images are handed over without tracking.
	auto markerGroup = std::make_unique<DataGroup>("Marker Images");
	if (m_markerImages1)
		markerGroup->add(m_markerImages1->clone());
	if (mode == DataCaptureMode::Stereo && m_markerImages2)
		markerGroup->add(m_markerImages2->clone());

	auto flangeSequence = std::make_unique<TrackingSequence>(flangePoses);
	flangeSequence->setName("Robot Samples Flange - TSIS");
	auto effectorSequence = std::make_unique<TrackingSequence>(effectorPoses);
	effectorSequence->setName("Robot Samples Effector - TSIS");

	// The list's order is camera group, marker group, flange poses, then effector poses.
	list.add(std::move(cameraGroup));
	list.add(std::move(markerGroup));
	list.add(std::move(flangeSequence));
	list.add(std::move(effectorSequence));
	return list;
}

CalibrationSampleSequences HandEyeCalibrationPatternGenerator::currentCalibrationSamples() const
{
	// Shares the live sequences. After resetStop replaces them, an earlier result keeps the old
	// run's data and sees no new samples.
	return {m_robotFlangeSamples, m_robotEffectorSamples, m_cameraSamples1, m_cameraSamples2};
}

MarkerConfiguration HandEyeCalibrationPatternGenerator::markerConfiguration() const
{
	return m_dataCapture->markerConfiguration();
}

void HandEyeCalibrationPatternGenerator::requestStop()
{
	// The flag is set before the robot is told to stop, so a walk whose move fails because of the
	// stop already sees the flag.
	m_stopFlag.exchange(true);
	m_robotMotion->stop();
}

void HandEyeCalibrationPatternGenerator::resetStop()
{
	m_stopFlag.exchange(false);
	m_robotMotion->clearStop();
	// The containers are replaced rather than cleared, so results taken earlier from
	// currentCalibrationSamples stay intact. Second-camera containers are renewed only when the
	// data capture reports Stereo. The step counter used in the log is not reset.
	m_robotFlangeSamples = emptySequence();
	m_robotEffectorSamples = emptySequence();
	m_cameraSamples1 = emptySequence();
	m_cameraImages1 = std::make_shared<SharedImageSet>();
	m_markerImages1 = std::make_shared<SharedImageSet>();
	if (m_dataCapture->captureMode() == DataCaptureMode::Stereo)
		createStereoContainers();
	// The recorded poses start afresh with the image sets, or recordedData would
	// pair new images with poses of an earlier run.
	m_recordedFlangePoses.clear();
	m_recordedEffectorPoses.clear();
}

// Logs every time it finds the flag set. Where no log line is wanted, the walks read m_stopFlag
// directly.
bool HandEyeCalibrationPatternGenerator::stopRequested() const
{
	if (!m_stopFlag.load())
		return false;
	logLine(Log::Info, "Pattern generation stopped by user");
	return true;
}

// All 27 combinations of −1, 0 and 1 per axis, minus the zero vector: 26 directions, starting at
// (−1,−1,−1) with z varying fastest.
std::vector<Eigen::Vector3i> HandEyeCalibrationPatternGenerator::generateMotionVectors()
{
	std::vector<Eigen::Vector3i> vectors;
	for (int x = -1; x <= 1; ++x)
		for (int y = -1; y <= 1; ++y)
			for (int z = -1; z <= 1; ++z)
				if (x != 0 || y != 0 || z != 0)
					vectors.emplace_back(x, y, z);
	return vectors;
}

std::vector<Eigen::Vector3d> HandEyeCalibrationPatternGenerator::generateTranslationGrid(
	const Eigen::Vector3d& centre, const Eigen::Vector3d& size, const Eigen::Vector3i& samples)
{
	std::vector<Eigen::Vector3d> points;
	// Any axis with zero or negative samples yields no points, and the grid walk then does
	// nothing.
	if ((samples.array() <= 0).any())
		return points;
	Eigen::Vector3d step;
	for (int k = 0; k < 3; ++k)
		step(k) = samples(k) == 1 ? 0.0 : size(k) / (samples(k) - 1);
	// Points run from centre − size/2 to centre + size/2 along world axes, not rotated by the
	// start pose. Example with the defaults around the origin: −2.5, −1.25, 0, 1.25 and 2.5 on
	// each axis, 125 points in all.
	const Eigen::Vector3d first = centre - 0.5 * size;
	points.reserve(static_cast<size_t>(samples.prod()));
	for (int i = 0; i < samples.x(); ++i)
		for (int j = 0; j < samples.y(); ++j)
			for (int k = 0; k < samples.z(); ++k)
				points.emplace_back(first.x() + i * step.x(), first.y() + j * step.y(), first.z() + k * step.z());
	return points;
}

std::vector<Eigen::Vector3d> HandEyeCalibrationPatternGenerator::generateShapeGrid(const Eigen::Matrix4d& pose)
{
	// A zig-zag of eleven points, 1.3208 mm apart along the shape and 1.0922 mm high.
	static const double xs[11] = {0.0, 1.3208, 2.6416, 3.9624, 5.2832, 6.604001, 7.924801, 9.2456, 10.5664, 11.8872, 13.208};
	// The −90° turn about Z maps the shape's x onto the pose's −y. Point 1 at (1.3208, 0, 1.0922)
	// becomes (0, −1.3208, 1.0922) before the pose is applied.
	const Eigen::Matrix3d turn = Eigen::AngleAxisd(-1.5707963267948966, Eigen::Vector3d::UnitZ()).toRotationMatrix();
	const Eigen::Matrix3d r = pose.topLeftCorner<3, 3>();
	const Eigen::Vector3d t = pose.topRightCorner<3, 1>();
	std::vector<Eigen::Vector3d> points;
	points.reserve(11);
	for (int i = 0; i < 11; ++i)
		points.push_back(r * (turn * Eigen::Vector3d(xs[i], 0.0, i % 2 == 1 ? 1.0922 : 0.0)) + t);
	return points;
}

std::vector<Eigen::Vector3d> HandEyeCalibrationPatternGenerator::getAcquisitionPoints() const
{
	// Uses the same generators and inputs as the walks. It lists their translation targets without
	// the rotations and without the shape walk's extra captures at the start.
	const Eigen::Isometry3d start = startingPose();
	switch (parameters.translationPattern.value())
	{
		case TranslationPattern::Grid:
			return generateTranslationGrid(start.translation(), parameters.gridSizeMm.value(), parameters.gridSamples.value());
		case TranslationPattern::Counterbore: return generateShapeGrid(start.matrix());
		default: break;
	}
	logLine(Log::Error, "Acquisition pattern query only supported for grid pattern and predefined shapes");
	return {};
}

void HandEyeCalibrationPatternGenerator::captureStep(const Eigen::Isometry3d& target)
{
	// The counter advances on failure too, so log indices count capture steps, not recorded
	// samples.
	const bool ok = moveAndCapture(target);
	logSampleAcquisitionResult(m_sampleCounter, ok);
	++m_sampleCounter;
}

bool HandEyeCalibrationPatternGenerator::plainMoveTo(const Eigen::Isometry3d& target)
{
	// false marks a move back to a pose already captured.
	return m_robotMotion->moveTo(target, false);
}

void HandEyeCalibrationPatternGenerator::moveAlongGridPattern()
{
	const Eigen::Isometry3d start = startingPose();
	const std::vector<Eigen::Vector3d> points =
		generateTranslationGrid(start.translation(), parameters.gridSizeMm.value(), parameters.gridSamples.value());
	// For each point: a translation capture, then the rotations or pivots about it, before the
	// next grid point.
	for (const Eigen::Vector3d& point : points)
	{
		if (stopRequested())
			return;
		const Eigen::Isometry3d pose = withTranslation(start, point);
		captureStep(pose);
		if (!parameters.rotationEnabled.value())
			continue;
		logLine(Log::Info, "Translation executed, moving to rotational motion");
		// Pivoting rotates about world axes through endEffectorOffset, taken in the pose's frame.
		// Otherwise the pose turns in place about its own axes.
		if (parameters.pivotEnabled.value())
			pivotAroundPoint(pose);
		else
			rotateAroundPose(pose);
	}
}

void HandEyeCalibrationPatternGenerator::moveAlongStarPattern()
{
	const Eigen::Isometry3d start = startingPose();
	// The rays' rotations turn about the pose last reached; before any move that is the start.
	m_lastTargetPose = start;
	captureStep(start);
	// Example: with step 5, the diagonal (1,1,1) becomes an offset of about 2.887 mm per axis, so
	// every ray ends 5 mm from the start.
	const double step = parameters.translationStep.value().x();
	for (const Eigen::Vector3i& vector : generateMotionVectors())
	{
		if (m_stopFlag.load())
			return;
		const Eigen::Vector3d offset = vector.cast<double>().normalized() * step;
		// The offset is expressed in the start pose's frame, so the rays turn with the start
		// orientation.
		const Eigen::Isometry3d rayEnd = withTranslation(start, start.translation() + start.linear() * offset);
		std::ostringstream position;
		position << "initialPosition: " << start.translation().x() << ' ' << start.translation().y() << ' '
				 << start.translation().z();
		logLine(Log::Info, position.str());
		captureStep(rayEnd);
		// Rotating about a ray end the robot never reached would turn it about a stale pose.
		if (parameters.rotationEnabled.value() && m_reachedLastTarget)
			rotateAroundPose(m_lastTargetPose);
		if (m_stopFlag.load())
			return;
		// The robot returns to the start before the next ray; a failed return ends the whole
		// pattern.
		if (!plainMoveTo(start))
		{
			logLine(Log::Error, "Move operation failed");
			return;
		}
	}
}

void HandEyeCalibrationPatternGenerator::moveAlongPredefinedShape()
{
	const Eigen::Isometry3d start = startingPose();
	// The shape is bracketed by captures at the start: start, 11 shape points (the first at the
	// start position), then the start again, 13 steps in all.
	captureStep(start);
	for (const Eigen::Vector3d& point : generateShapeGrid(start.matrix()))
	{
		if (m_stopFlag.load())
			return;
		captureStep(withTranslation(start, point));
	}
	captureStep(start);
}

void HandEyeCalibrationPatternGenerator::rotateAroundPose(const Eigen::Isometry3d& pose)
{
	for (int axis = 0; axis < 3; ++axis)
	{
		if (stopRequested())
			return;
		// A zero or negative positive step skips the whole axis, its negative step included.
		// Example: steps of 5, 5, 5 with negative steps of 0 give three captures, each followed by
		// a move back.
		const double alpha = radians(parameters.rotationStepDeg.value()(axis));
		if (alpha < smallestAngle)
			continue;
		captureStep(pose * rotation(axisOf(axis), alpha));
		if (m_stopFlag.load())
			return;
		// Returning to the pose here makes each rotation start from the unrotated pose.
		if (!plainMoveTo(pose))
		{
			logLine(Log::Error, "Move operation failed");
			return;
		}
		const double beta = radians(parameters.negativeRotationStepDeg.value()(axis));
		// Compared by magnitude, since this step carries its own sign.
		if (std::abs(beta) < smallestAngle)
			continue;
		captureStep(pose * rotation(axisOf(axis), beta));
		if (m_stopFlag.load())
			return;
		if (!plainMoveTo(pose))
		{
			logLine(Log::Error, "Move operation failed");
			return;
		}
	}
}

void HandEyeCalibrationPatternGenerator::pivotAroundPoint(const Eigen::Isometry3d& pose)
{
	// Example: an identity pose with the default offset puts the pivot at (0, 0, 40.9) in world
	// coordinates.
	const Eigen::Vector3d pivot = pose * parameters.endEffectorOffset.value();
	const Eigen::Isometry3d toPivot{Eigen::Translation3d(pivot)};
	const Eigen::Isometry3d fromPivot{Eigen::Translation3d(-pivot)};
	for (int axis = 0; axis < 3; ++axis)
	{
		if (stopRequested())
			return;
		const double alpha = radians(parameters.rotationStepDeg.value()(axis));
		if (alpha < smallestAngle)
			continue;
		// Wrapping the rotation in the two translations rotates the whole pose about a world axis
		// through the pivot. The pivot point stays fixed while the pose swings around it.
		captureStep(toPivot * rotation(axisOf(axis), alpha) * fromPivot * pose);
		const double beta = radians(parameters.negativeRotationStepDeg.value()(axis));
		// Unlike rotateAroundPose, a zero negative step skips the move back. The next axis's pivot
		// is then commanded straight from the previous pivoted pose.
		if (std::abs(beta) < smallestAngle)
			continue;
		logLine(Log::Warning, " Rotation executed, going back to initial pose");
		if (m_stopFlag.load())
			return;
		if (!plainMoveTo(pose))
		{
			logLine(Log::Error, "Move operation failed");
			// A failed move back skips only this axis's negative pivot; the next axis is still
			// tried.
			continue;
		}
		captureStep(toPivot * rotation(axisOf(axis), beta) * fromPivot * pose);
		logLine(Log::Warning, " Rotation executed, going back to initial pose");
		if (m_stopFlag.load())
			return;
		if (!plainMoveTo(pose))
		{
			logLine(Log::Error, "Move operation failed");
			continue;
		}
	}
}

}  // namespace Robotics
}  // namespace Kestrova
