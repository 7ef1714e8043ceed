#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <Eigen/Geometry>

#include "Host/Config/Configurable.h"
#include "Host/Config/Parameter.h"
#include "Host/Data/DataList.h"
#include "Host/Data/TrackingSequence.h"
#include "Host/Signals/Signal.h"
#include "Host/Vision/MarkerConfiguration.h"

namespace Kestrova {

class SharedImageSet;

namespace Robotics {

class HandEyeCalibrationRobotMotion;
class HandEyeCalibrationDataCapture;

/// One recorded sample: the robot's flange and effector poses and the marker
/// pose seen by the first camera (identity without cameras) and, with two
/// cameras, by the second.
struct CalibrationSample
{
	Eigen::Isometry3d flangePose = Eigen::Isometry3d::Identity();
	Eigen::Isometry3d effectorPose = Eigen::Isometry3d::Identity();
	Eigen::Isometry3d markerPose1 = Eigen::Isometry3d::Identity();
	std::optional<Eigen::Isometry3d> markerPose2;
};

/// The live sample sequences of a generator (shared, not copied).
struct CalibrationSampleSequences
{
	std::shared_ptr<TrackingSequence> robotFlangeSamples;
	std::shared_ptr<TrackingSequence> robotEffectorSamples;
	std::shared_ptr<TrackingSequence> cameraSamples1;
	std::shared_ptr<TrackingSequence> cameraSamples2;
};

/// Logs the outcome of capture step `index` as a block of three info lines.
void logSampleAcquisitionResult(int index, bool success);

/// Walks a robot through a hand-eye calibration pattern (a grid, a star of 26
/// rays or a fixed zig-zag shape around a starting pose, with rotations or
/// pivots at each position) and records at each pose the flange and effector
/// poses and the marker pose(s) the cameras see. The robot and the cameras are
/// reached through two collaborators the caller supplies.
///
/// Threads: executeCalibrationPattern runs on the caller's thread and blocks it
/// for the whole pattern; every collaborator call, signal emission and log line
/// happens there, except that requestStop (meant for any other thread) sets the
/// atomic stop flag and calls the robot motion's stop on its own thread.
/// m_captureMutex serialises whole moveAndCapture calls. resetStop,
/// recordedData and currentCalibrationSamples are for use while no pattern runs.
class HandEyeCalibrationPatternGenerator : private Configurable
{
public:
	enum class TranslationPattern
	{
		Grid = 0,
		Star = 1,
		Counterbore = 2
	};
	enum class DataCaptureMode
	{
		None = 0,
		Mono = 1,
		Stereo = 2
	};

	/// Everything a user sets about a run. Lengths in mm, angles in degrees.
	class CalibrationParameters : public Configurable
	{
	public:
		CalibrationParameters();
		~CalibrationParameters() override;
		CalibrationParameters(const CalibrationParameters&) = delete;
		CalibrationParameters& operator=(const CalibrationParameters&) = delete;

		Parameter<TranslationPattern> translationPattern{this, "translationPattern", TranslationPattern::Grid};
		Parameter<Eigen::Vector3d> gridSizeMm{this, "gridSizeMm", Eigen::Vector3d(5.0, 5.0, 5.0)};
		Parameter<Eigen::Vector3i> gridSamples{this, "gridSamples", Eigen::Vector3i(5, 5, 5)};
		/// Step of the star pattern; only the first component is used.
		Parameter<Eigen::Vector3d> translationStep{this, "translationStep", Eigen::Vector3d(5.0, 5.0, 5.0)};
		/// Pivot point in the frame of the pose being pivoted.
		Parameter<Eigen::Vector3d> endEffectorOffset{this, "endEffectorOffset", Eigen::Vector3d(0.0, 0.0, 40.9)};
		Parameter<DataCaptureMode> dataCaptureMode{this, "dataCaptureMode", DataCaptureMode::Stereo};
		Parameter<int> retryMarkerAttempts{this, "retryMarkerAttempts", 5};
		Parameter<bool> rotationEnabled{this, "rotationEnabled", true};
		Parameter<bool> pivotEnabled{this, "pivotEnabled", true};
		Parameter<Eigen::Vector3d> rotationStepDeg{this, "rotationStepDeg", Eigen::Vector3d(5.0, 5.0, 5.0)};
		/// Applied with its own sign: a negative rotation needs a negative entry.
		Parameter<Eigen::Vector3d> negativeRotationStepDeg{this, "negativeRotationStepDeg", Eigen::Vector3d::Zero()};
		Parameter<Eigen::Matrix4d> calibrationStartingPose{this, "calibrationStartingPose", Eigen::Matrix4d::Identity()};
		Parameter<long> waitBeforeCaptureMs{this, "waitBeforeCaptureMs", 3000};
	};

	/// Neither collaborator may be null (std::invalid_argument otherwise).
	HandEyeCalibrationPatternGenerator(
		std::shared_ptr<HandEyeCalibrationRobotMotion> robotMotion, std::shared_ptr<HandEyeCalibrationDataCapture> dataCapture);
	~HandEyeCalibrationPatternGenerator() override;
	HandEyeCalibrationPatternGenerator(const HandEyeCalibrationPatternGenerator&) = delete;
	HandEyeCalibrationPatternGenerator& operator=(const HandEyeCalibrationPatternGenerator&) = delete;

	/// The parameters stand flat in the block, beside those of the generator itself.
	void configure(const Properties* properties) override;
	void configuration(Properties* properties) const override;

	/// Runs the pattern chosen in the parameters; returns when it ended or was stopped.
	void executeCalibrationPattern();

	/// Moves to the target (none: stays), waits, captures with retries and
	/// records a sample; true when a sample was recorded.
	bool moveAndCapture(std::optional<Eigen::Isometry3d> target);
	bool tryCaptureMarkerWithRetries();
	bool processSamples();
	bool validateSetupContainers();
	void storeDataForDebugging();

	/// Images and robot poses of every capture step, as host data (see the .cpp).
	OwningDataList recordedData() const;
	CalibrationSampleSequences currentCalibrationSamples() const;
	MarkerConfiguration markerConfiguration() const;

	/// Any thread: the running pattern ends at its next check and no further
	/// move is commanded; the robot motion is told to stop.
	void requestStop();
	/// Ready for a new run, with fresh sample sequences and recordings.
	void resetStop();
	bool isStopRequested() const { return m_stopFlag.load(); }
	/// Like isStopRequested, logging that the pattern was stopped.
	bool stopRequested() const;

	static std::vector<Eigen::Vector3i> generateMotionVectors();
	static std::vector<Eigen::Vector3d> generateTranslationGrid(
		const Eigen::Vector3d& centre, const Eigen::Vector3d& size, const Eigen::Vector3i& samples);
	static std::vector<Eigen::Vector3d> generateShapeGrid(const Eigen::Matrix4d& pose);
	/// Preview of the positions of the grid or the shape; empty for the star.
	std::vector<Eigen::Vector3d> getAcquisitionPoints() const;

	void moveAlongGridPattern();
	void moveAlongStarPattern();
	void moveAlongPredefinedShape();
	void rotateAroundPose(const Eigen::Isometry3d& pose);
	void pivotAroundPoint(const Eigen::Isometry3d& pose);

	CalibrationParameters parameters;
	Signal<CalibrationSample> sampleAcquired;

private:
	Eigen::Isometry3d startingPose() const;
	/// moveAndCapture, then the outcome logged and the sample counter advanced.
	void captureStep(const Eigen::Isometry3d& target);
	/// A move back to a pose; never commanded once a stop was requested.
	bool plainMoveTo(const Eigen::Isometry3d& target);
	/// Sleeps, waking early when a stop is requested.
	void settle(long milliseconds) const;
	void createStereoContainers();

	mutable std::mutex m_captureMutex;
	Eigen::Isometry3d m_lastTargetPose = Eigen::Isometry3d::Identity();
	/// Whether the last moveAndCapture reached its target.
	bool m_reachedLastTarget = false;
	std::atomic<bool> m_stopFlag{false};
	std::shared_ptr<TrackingSequence> m_robotFlangeSamples;
	std::shared_ptr<TrackingSequence> m_robotEffectorSamples;
	std::shared_ptr<TrackingSequence> m_cameraSamples1;
	std::shared_ptr<TrackingSequence> m_cameraSamples2;
	std::shared_ptr<HandEyeCalibrationRobotMotion> m_robotMotion;
	std::shared_ptr<HandEyeCalibrationDataCapture> m_dataCapture;
	std::shared_ptr<SharedImageSet> m_cameraImages1;
	std::shared_ptr<SharedImageSet> m_markerImages1;
	std::shared_ptr<SharedImageSet> m_cameraImages2;
	std::shared_ptr<SharedImageSet> m_markerImages2;
	TrackingSequence m_recordedFlangePoses;
	TrackingSequence m_recordedEffectorPoses;
	int m_sampleCounter = 0;
};

}  // namespace Robotics
}  // namespace Kestrova
