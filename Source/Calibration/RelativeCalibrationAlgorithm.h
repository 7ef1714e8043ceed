#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Geometry>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"
#include "Host/Config/SubProperty.h"
#include "Host/Vision/MarkerConfiguration.h"

namespace Kestrova {

class MarkerDetection;
class TrackingSequence;
class TrackedSharedImageSet;

namespace Robotics {

/// Estimates the fixed transform between two rigidly coupled tracked objects
/// (typically a robot's poses in its base frame, sequence 1, and a marker's
/// poses in a camera frame, sequence 2) from the translations of their motions
/// between consecutive samples: a scaled Procrustes fit (rotation, scale and
/// centroid offset) and the host's rigid point fit. Inputs are two tracking
/// sequences paired by index, or one tracked image set whose images yield the
/// marker poses and whose chosen tracking sequence the robot poses.
///
/// The model t1 ≈ s·R·t2 + t leaves out the motions' rotations, so it holds
/// for translation-only motions or a zero lever arm between the two objects.
///
/// compute validates the result against the motions and appends a text report
/// to "outputFilePath"/relative_calibration_validation_log.txt; an empty
/// "outputFilePath" (the default) asks for no report.
///
/// Threads: everything runs on the caller's thread, one at a time; no locks.
class RelativeCalibrationAlgorithm : public Algorithm
{
public:
	/// Two-sequence mode; neither sequence is owned.
	RelativeCalibrationAlgorithm(TrackingSequence* sequence1, TrackingSequence* sequence2);
	/// Image mode; the set is not owned.
	explicit RelativeCalibrationAlgorithm(TrackedSharedImageSet* imageSet);
	~RelativeCalibrationAlgorithm() override;

	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);

	/// One complete calibration run; status 0 on success, 1 with the reason logged.
	void compute() override;
	/// The copies of both input sequences of the last successful run, robot first; once.
	OwningDataList takeOutput() override;
	/// The rigid fit's result when `rigid`, else the Procrustes rotation and translation.
	Eigen::Matrix4d calibrationResult(bool rigid) const;

	double procrustesScale() const { return m_procrustesScale; }
	const Eigen::Matrix4d& procrustesTransform() const { return m_procrustesTransform; }
	const Eigen::Matrix4d& rigidTransform() const { return m_rigidTransform; }

	/// The marker the camera looks for; edited in place by the panel.
	MarkerConfiguration& markerConfiguration() { return markerConfigurationProperty.value(); }

	/// Marker poses in the camera frame of every image whose marker was found
	/// with a small reprojection error, and those images' indices, ascending; no
	/// sequence and no indices when the set has no camera calibration or no
	/// image shows the marker.
	std::pair<std::unique_ptr<TrackingSequence>, std::vector<int>> extractMarkerPosesFromImages() const;
	/// The samples of `sequence` at `frames` (indices beyond it are skipped);
	/// none for a null sequence or no frames.
	std::unique_ptr<TrackingSequence> filterTrackingSequence(
		const TrackingSequence* sequence, const std::vector<int>& frames) const;

	/// Motion i of a sequence: the rigid inverse of sample i times sample i + 1.
	std::vector<Eigen::Isometry3d> extractMotionDifferences(const TrackingSequence& sequence) const;
	std::pair<Eigen::Isometry3d, Eigen::Isometry3d> extractSamplesPairs(const TrackingSequence& sequence, uint64_t index) const;

	SubProperty<MarkerConfiguration> markerConfigurationProperty{this, "markerConfiguration"};
	/// Motions whose translations are not both longer than this are left out of the fits.
	Parameter<double> minimumTranslation{this, "minimumTranslation", 1e-6};
	/// Folder that receives the validation report.
	Parameter<std::string> outputFilePath{this, "outputFilePath", ""};
	/// Image mode: which of the set's tracking sequences holds sequence 1.
	Parameter<int> imageTrackingStream{this, "imageTrackingStream", 0};
	Parameter<int> minNumberOfSamples{this, "minNumberOfSamples", 5};

protected:
	/// The detector used for the images; a subclass may supply another.
	virtual std::unique_ptr<MarkerDetection> createMarkerDetection() const;

private:
	bool trackingSequenceCheck() const;
	void visualizeTrackingSequences();
	void compareMotionDifferences() const;
	/// True when the motions determine a rotation: three or more usable pairs
	/// whose translations do not all lie along one line; otherwise the reason is logged.
	bool checkMotionsDetermineRotation() const;
	void scaledProcrustesRelativeCalibration();
	void fitRigidTransformation();
	/// Appends the validation report, unless "outputFilePath" is empty; false
	/// (with the reason logged) when a report is asked for and cannot be written.
	bool validateCalibration() const;
	bool isUsable(const Eigen::Vector3d& a, const Eigen::Vector3d& b) const;

	TrackingSequence* m_sequence1 = nullptr;
	TrackingSequence* m_sequence2 = nullptr;
	TrackedSharedImageSet* m_imageSet = nullptr;
	double m_procrustesScale = 1.0;
	Eigen::Matrix4d m_procrustesTransform = Eigen::Matrix4d::Identity();
	Eigen::Matrix4d m_rigidTransform = Eigen::Matrix4d::Identity();
	std::vector<Eigen::Isometry3d> m_motionDifferences1;
	std::vector<Eigen::Isometry3d> m_motionDifferences2;
	std::unique_ptr<TrackingSequence> m_robotPosesOutput;
	std::unique_ptr<TrackingSequence> m_markerPosesOutput;
};

}  // namespace Robotics
}  // namespace Kestrova
