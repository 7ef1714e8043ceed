/*
 * Calibrates two rigidly coupled tracked objects against each other from the translations of their
 * consecutive motions. createCompatible picks the mode, and compute runs the pipeline in a fixed
 * order. In image mode it first builds the marker sequence by detection and cuts the chosen robot
 * sequence to the same frames. It then checks the sequences, copies them to the output, turns each
 * into motions, refuses motion sets that cannot fix a rotation, fits the scaled Procrustes and
 * rigid transforms, and writes the report. Results and motions live in members that each run
 * resets or overwrites, and every step shares the two sequence pointers.
 */
#include "Source/Calibration/RelativeCalibrationAlgorithm.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <Eigen/LU>
#include <Eigen/SVD>

#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Host/Vision/CameraCalibrationDataComponent.h"
#include "Host/Vision/FitRigidTransform.h"
#include "Host/Vision/MarkerDetection.h"
#include "Host/Vision/SharedImage.h"
#include "Host/Vision/TrackedSharedImageSet.h"
#include "Source/Calibration/RelativeCalibrationReport.h"

namespace Kestrova {
namespace Robotics {
namespace {

/// A calibration or pose value at most this large counts as zero.
constexpr double zeroThreshold = 1e-12;
/// Detected poses with a mean reprojection error of this many pixels or more are refused.
constexpr double largestReprojectionError = 5.0;
/// The second spread of the motion translations, relative to the first, below
/// which they count as lying along one line.
constexpr double smallestRelativeSpread = 1e-6;

// The algorithm's lines carry no category: they read as the run log of the calibration.
void logLine(int level, const std::string& text)
{
	// Lines below the log's accepted level are dropped before they reach Log::log.
	if (Log::isAccepted(level, ""))
		Log::log(level, "", text, "", -1);
}

// Streams any value, Eigen matrices and vectors included, into a string with the stream's default
// formatting.
template <typename T>
std::string text(const T& value)
{
	std::ostringstream out;
	out << value;
	return out.str();
}

// Copies only the rotation block and the translation column; the bottom row of `matrix` is never
// read.
Eigen::Isometry3d isometry(const Eigen::Matrix4d& matrix)
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	pose.linear() = matrix.topLeftCorner<3, 3>();
	pose.translation() = matrix.topRightCorner<3, 1>();
	return pose;
}

Eigen::Isometry3d rigidInverse(const Eigen::Isometry3d& pose)
{
	Eigen::Isometry3d inverse = Eigen::Isometry3d::Identity();
	inverse.linear() = pose.linear().transpose();
	inverse.translation() = -(pose.linear().transpose() * pose.translation());
	return inverse;
}

/// Whether the centred columns span at least a plane.
bool spansPlane(const Eigen::Matrix3Xd& centred)
{
	// Singular values come in descending order. Centred translations all along the x axis give a
	// second value of 0 and fail the check; a first value of 0 means every column was the same
	// point.
	const Eigen::Vector3d spread = Eigen::JacobiSVD<Eigen::Matrix3Xd>(centred).singularValues();
	return spread(0) > 0.0 && spread(1) > smallestRelativeSpread * spread(0);
}

}  // namespace

RelativeCalibrationAlgorithm::RelativeCalibrationAlgorithm(TrackingSequence* sequence1, TrackingSequence* sequence2)
	: m_sequence1(sequence1)
	, m_sequence2(sequence2)
{
	outputFilePath.setParamType(PropertiesDetail::Path);
	// The stream index serves only image mode, so it is hidden in two-sequence mode.
	imageTrackingStream.setAttribute("hidden", "true");
}

RelativeCalibrationAlgorithm::RelativeCalibrationAlgorithm(TrackedSharedImageSet* imageSet)
	: m_imageSet(imageSet)
{
	outputFilePath.setParamType(PropertiesDetail::Path);
	imageTrackingStream.setAttribute("min", "0");
	// The index range spans the set's tracking sequences. A null set, or one with none, gives max
	// -1, so no index fits and compute refuses the run.
	imageTrackingStream.setAttribute("max", std::to_string((imageSet ? imageSet->numTracking() : 0) - 1));
}

RelativeCalibrationAlgorithm::~RelativeCalibrationAlgorithm() = default;

bool RelativeCalibrationAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	// Accepts only one or two items; with `algorithm` null it only answers whether the selection
	// fits.
	if (data.empty() || data.size() > 2)
		return false;
	const std::vector<TrackingSequence*> sequences = data.get<TrackingSequence>();
	// Two tracking sequences go to two-sequence mode in list order, so the first one is taken as
	// the robot sequence.
	if (sequences.size() == 2)
	{
		if (algorithm)
			*algorithm = new RelativeCalibrationAlgorithm(sequences[0], sequences[1]);
		return true;
	}
	// Otherwise the selection must be exactly one image set, and that set must be a tracked one.
	const std::vector<SharedImageSet*> images = data.getImages(0, 0);
	if (images.size() != 1)
		return false;
	auto* tracked = dynamic_cast<TrackedSharedImageSet*>(images[0]);
	if (!tracked)
		return false;
	// A set whose tracking(-1) is null is refused with a warning, not an error.
	if (!tracked->tracking(-1))
	{
		logLine(Log::Warning, "The images do not contain tracking sequence");
		return false;
	}
	if (algorithm)
		*algorithm = new RelativeCalibrationAlgorithm(tracked);
	return true;
}

void RelativeCalibrationAlgorithm::compute()
{
	// The status starts at error, so every early return below leaves the run failed. Results are
	// reset, so a failed run exposes identity and scale 1 rather than the previous run's values.
	setStatus(Error);
	m_procrustesScale = 1.0;
	m_procrustesTransform.setIdentity();
	m_rigidTransform.setIdentity();

	// Image mode: both sequences live only during this run, and the pointers to
	// them are cleared whichever way the run ends.
	std::unique_ptr<TrackingSequence> markerPoses;
	std::unique_ptr<TrackingSequence> robotPoses;
	// Declared after the two owners, this guard is destroyed before them. The members therefore
	// stop pointing at the sequences before those are freed.
	struct ClearSequences
	{
		RelativeCalibrationAlgorithm* algorithm;
		~ClearSequences()
		{
			if (algorithm)
				algorithm->m_sequence1 = algorithm->m_sequence2 = nullptr;
		}
	} clearSequences{m_imageSet ? this : nullptr};

	if (m_imageSet)
	{
		std::vector<int> frames;
		// `frames` lists the image indices whose marker pose was accepted. The robot sequence is
		// cut to exactly those frames, so sample k of both sequences comes from the same image.
		std::tie(markerPoses, frames) = extractMarkerPosesFromImages();
		if (!markerPoses)
		{
			logLine(Log::Error, "Failed to retrieve target sequence!");
			return;
		}
		const int index = imageTrackingStream.value();
		// An index outside 0..numTracking()-1 ends the run; e.g. a set with 2 sequences accepts
		// only 0 and 1.
		if (index < 0 || index >= m_imageSet->numTracking())
		{
			logLine(Log::Error,
				"Selected tracking stream index is out of the range! " + m_imageSet->name() + " contains " +
					std::to_string(m_imageSet->numTracking()) + " tracking sequences");
			return;
		}
		robotPoses = filterTrackingSequence(m_imageSet->tracking(index), frames);
		if (!robotPoses)
		{
			logLine(Log::Error, "Failed to retrieve target sequence!");
			return;
		}
		// Robot poses become sequence 1 and marker poses sequence 2, the order the fits and the
		// report assume.
		m_sequence1 = robotPoses.get();
		m_sequence2 = markerPoses.get();
	}

	// This check also catches a filtered robot sequence shorter than the marker sequence, which
	// occurs when an accepted frame lies beyond the robot sequence.
	if (!trackingSequenceCheck())
	{
		logLine(Log::Error, "Could not perform the computation!");
		return;
	}
	// The output copies are made here, before the fits and the validation can refuse the run.
	visualizeTrackingSequences();
	// n samples give n - 1 motions; e.g. the default minimum of 5 samples gives 4.
	m_motionDifferences1 = extractMotionDifferences(*m_sequence1);
	m_motionDifferences2 = extractMotionDifferences(*m_sequence2);
	// Only logs; its figures never stop the run.
	compareMotionDifferences();
	// Must pass before the Procrustes fit, which relies on at least three usable, finite,
	// non-collinear motions.
	if (!checkMotionsDetermineRotation())
		return;
	scaledProcrustesRelativeCalibration();
	fitRigidTransformation();
	logLine(Log::Info,
		"Scaled Procutres vs Rigid Transformation (per member abs) difference \n" +
			text((m_procrustesTransform - m_rigidTransform).cwiseAbs()));
	// A report that cannot be written fails the whole run, although both transforms are already
	// set.
	if (!validateCalibration())
		return;
	setStatus(Success);
}

OwningDataList RelativeCalibrationAlgorithm::takeOutput()
{
	OwningDataList list;
	if (m_robotPosesOutput)
		list.add(std::move(m_robotPosesOutput));
	if (m_markerPosesOutput)
		list.add(std::move(m_markerPosesOutput));
	return list;
}

Eigen::Matrix4d RelativeCalibrationAlgorithm::calibrationResult(bool rigid) const
{
	return rigid ? m_rigidTransform : m_procrustesTransform;
}

bool RelativeCalibrationAlgorithm::trackingSequenceCheck() const
{
	// Logs the message and returns false, so each check below fits on one line.
	auto fail = [](const std::string& message) {
		logLine(Log::Error, message);
		return false;
	};
	if (!m_sequence1 || !m_sequence2)
		return fail("Invalid tracking sequences");
	if (m_sequence1->empty() || m_sequence2->empty())
		return fail("Tracking sequences cannot be empty");
	if (m_sequence1->size() != m_sequence2->size())
		return fail("Tracking sequences must have the same length");
	if (m_sequence1->size() < minNumberOfSamples.value())
		return fail(
			"Not enough samples for calibration. Need at least " + std::to_string(minNumberOfSamples.value()) + " samples.");
	return true;
}

void RelativeCalibrationAlgorithm::visualizeTrackingSequences()
{
	// Repeats compute's check so that a call on its own never dereferences a null sequence.
	if (!trackingSequenceCheck())
		return;
	logLine(Log::Debug, "Sequence 1 (Robot) size: " + std::to_string(m_sequence1->size()));
	logLine(Log::Debug, "Sequence 2 (Marker) size: " + std::to_string(m_sequence2->size()));

	m_robotPosesOutput = std::make_unique<TrackingSequence>(*m_sequence1);
	m_robotPosesOutput->setName("Robot_Poses_in_Robot_Base_Frame");
	m_markerPosesOutput = std::make_unique<TrackingSequence>(*m_sequence2);
	m_markerPosesOutput->setName("Marker_Poses_in_Camera_Frame");

	// Walks the sequence only when debug lines are accepted, since each frame builds several
	// strings.
	auto trace = [](const TrackingSequence& sequence) {
		if (!Log::isAccepted(Log::Debug, ""))
			return;
		for (int i = 0; i < sequence.size(); ++i)
		{
			const Eigen::Vector3d t = sequence.rawMatrix(i).topRightCorner<3, 1>();
			logLine(Log::Debug,
				"  Frame " + std::to_string(i) + ": position = [" + text(t.transpose()) + "], norm = " + text(t.norm()) + " mm");
		}
	};
	logLine(Log::Debug, "\n Robot Sequence (Sequence 1)");
	trace(*m_sequence1);
	logLine(Log::Debug, "\n Marker Sequence (Sequence 2)");
	trace(*m_sequence2);
	logLine(Log::Debug, "Visualization tracking sequences added to output");
}

std::pair<Eigen::Isometry3d, Eigen::Isometry3d> RelativeCalibrationAlgorithm::extractSamplesPairs(
	const TrackingSequence& sequence, uint64_t index) const
{
	// An index without a following sample yields two identity poses, whose motion is the identity.
	// The unsigned index rules out negative values.
	if (index + 1 >= static_cast<uint64_t>(sequence.size()))
		return {Eigen::Isometry3d::Identity(), Eigen::Isometry3d::Identity()};
	const int i = static_cast<int>(index);
	return {isometry(sequence.rawMatrix(i)), isometry(sequence.rawMatrix(i + 1))};
}

std::vector<Eigen::Isometry3d> RelativeCalibrationAlgorithm::extractMotionDifferences(const TrackingSequence& sequence) const
{
	std::vector<Eigen::Isometry3d> motions;
	if (sequence.size() < 2)
		return motions;
	motions.reserve(static_cast<size_t>(sequence.size() - 1));
	for (uint64_t i = 0; i + 1 < static_cast<uint64_t>(sequence.size()); ++i)
	{
		const auto [from, to] = extractSamplesPairs(sequence, i);
		// Motion i is expressed in the frame of sample i as inverse(P_i)·P_{i+1}; e.g. P_i
		// translating by (0,0,10) and P_{i+1} by (0,0,15) give a motion translating by (0,0,5).
		motions.push_back(rigidInverse(from) * to);
	}
	return motions;
}

void RelativeCalibrationAlgorithm::compareMotionDifferences() const
{
	// Each difference is signed, sequence 1's length minus sequence 2's. Because the maximum
	// starts at 0, it never reports below 0.
	const size_t count = std::min(m_motionDifferences1.size(), m_motionDifferences2.size());
	double maximum = 0.0;
	double sum = 0.0;
	for (size_t i = 0; i < count; ++i)
	{
		const double difference = m_motionDifferences1[i].translation().norm() - m_motionDifferences2[i].translation().norm();
		maximum = std::max(maximum, difference);
		sum += difference;
	}
	// One sample per sequence has no motion; its mean difference is 0, not 0/0.
	const double meanDifference = count > 0 ? sum / static_cast<double>(count) : 0.0;
	logLine(Log::Info, "Max translation difference: " + text(maximum));
	logLine(Log::Info, "Mean translation difference: " + text(meanDifference));
}

bool RelativeCalibrationAlgorithm::isUsable(const Eigen::Vector3d& a, const Eigen::Vector3d& b) const
{
	// Both translations must be strictly longer than the minimum; with the default 1e-6, a motion
	// of exactly 1e-6 is left out.
	return a.norm() > minimumTranslation.value() && b.norm() > minimumTranslation.value();
}

bool RelativeCalibrationAlgorithm::checkMotionsDetermineRotation() const
{
	std::vector<Eigen::Vector3d> a, b;
	// Pairs stay aligned by index: a motion is kept or dropped for both sequences together.
	for (size_t i = 0; i < m_motionDifferences1.size() && i < m_motionDifferences2.size(); ++i)
		if (isUsable(m_motionDifferences1[i].translation(), m_motionDifferences2[i].translation()))
		{
			a.push_back(m_motionDifferences1[i].translation());
			b.push_back(m_motionDifferences2[i].translation());
		}
	const std::string advice =
		"; record motions of both objects in at least two different directions, or lower \"minimumTranslation\"";
	// Three is the smallest count accepted; collinearity is tested next.
	if (a.size() < 3)
	{
		logLine(Log::Error,
			"Relative calibration needs at least 3 motions longer than " + text(minimumTranslation.value()) +
				" in both sequences, found " + std::to_string(a.size()) + advice);
		return false;
	}
	auto centred = [](const std::vector<Eigen::Vector3d>& points) {
		Eigen::Matrix3Xd m(3, static_cast<Eigen::Index>(points.size()));
		for (size_t j = 0; j < points.size(); ++j)
			m.col(static_cast<Eigen::Index>(j)) = points[j];
		// Subtracting the mean removes the common offset, so the SVD measures only spread; e.g.
		// (1,0,0), (2,0,0), (3,0,0) centre to (-1,0,0), (0,0,0), (1,0,0).
		return Eigen::Matrix3Xd(m.colwise() - m.rowwise().mean());
	};
	const Eigen::Matrix3Xd ca = centred(a);
	const Eigen::Matrix3Xd cb = centred(b);
	// A non-finite value would spoil the SVD in spansPlane, so it is refused first.
	if (!ca.allFinite() || !cb.allFinite())
	{
		logLine(Log::Error,
			"Relative calibration refused: the motions hold values that are not numbers; check the "
			"recorded poses");
		return false;
	}
	// Both sequences must span a plane, since either one lying on a line leaves the rotation about
	// that line free.
	if (!spansPlane(ca) || !spansPlane(cb))
	{
		logLine(Log::Error,
			"Relative calibration refused: the usable motions all lie along one line, so the rotation "
			"about it is undetermined" +
				advice);
		return false;
	}
	return true;
}

void RelativeCalibrationAlgorithm::scaledProcrustesRelativeCalibration()
{
	// Rebuilds the same usable set that checkMotionsDetermineRotation accepted. That check
	// guarantees n ≥ 3, so the centroids below never divide by zero.
	std::vector<Eigen::Index> usable;
	for (size_t i = 0; i < m_motionDifferences1.size() && i < m_motionDifferences2.size(); ++i)
		if (isUsable(m_motionDifferences1[i].translation(), m_motionDifferences2[i].translation()))
			usable.push_back(static_cast<Eigen::Index>(i));
	const Eigen::Index n = static_cast<Eigen::Index>(usable.size());
	Eigen::Matrix3Xd x(3, n), y(3, n);
	for (Eigen::Index j = 0; j < n; ++j)
	{
		x.col(j) = m_motionDifferences1[static_cast<size_t>(usable[static_cast<size_t>(j)])].translation();
		y.col(j) = m_motionDifferences2[static_cast<size_t>(usable[static_cast<size_t>(j)])].translation();
	}
	const Eigen::Vector3d cx = x.rowwise().sum() / static_cast<double>(n);
	const Eigen::Vector3d cy = y.rowwise().sum() / static_cast<double>(n);
	const Eigen::Matrix3Xd xc = x.colwise() - cx;
	const Eigen::Matrix3Xd yc = y.colwise() - cy;
	// Cross-covariance of the centred x (sequence 1) and y (sequence 2) translations; its SVD
	// yields the rotation that best maps y onto x.
	const Eigen::Matrix3d h = xc * yc.transpose();

	Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
	const Eigen::Matrix3d u = svd.matrixU();
	const Eigen::Matrix3d v = svd.matrixV();
	// A negative determinant means U·Vᵀ is a reflection; flipping the last singular direction
	// turns it into the nearest proper rotation.
	const double d = (u * v.transpose()).determinant() < 0.0 ? -1.0 : 1.0;
	const Eigen::Matrix3d r = u * Eigen::Vector3d(1.0, 1.0, d).asDiagonal() * v.transpose();

	const Eigen::Matrix3Xd ryc = r * yc;
	const double numerator = xc.cwiseProduct(ryc).sum();
	const double denominator = ryc.squaredNorm();
	const double s = denominator > 0.0 ? numerator / denominator : 1.0;
	// The translation maps y's centroid onto x's: cx = s·R·cy + t.
	const Eigen::Vector3d t = cx - s * r * cy;

	m_procrustesScale = s;
	m_procrustesTransform.setIdentity();
	m_procrustesTransform.topLeftCorner<3, 3>() = r;
	m_procrustesTransform.topRightCorner<3, 1>() = t;
	logLine(Log::Info, "Calibrated relative scale (Procrustes): " + text(s));
	logLine(Log::Info, "Calibrated relative transformation (Procrustes): \n" + text(m_procrustesTransform));
}

void RelativeCalibrationAlgorithm::fitRigidTransformation()
{
	// Uses the same usable pairs as the Procrustes fit, so both results rest on identical data.
	std::vector<Eigen::Vector3d> a, b;
	for (size_t i = 0; i < m_motionDifferences1.size() && i < m_motionDifferences2.size(); ++i)
		if (isUsable(m_motionDifferences1[i].translation(), m_motionDifferences2[i].translation()))
		{
			a.push_back(m_motionDifferences1[i].translation());
			b.push_back(m_motionDifferences2[i].translation());
		}
	m_rigidTransform = Math::fitRigidTransform(a, b, nullptr, false);
	logLine(Log::Info, "Calibrated relative transformation (Rigid): \n" + text(m_rigidTransform));
}

bool RelativeCalibrationAlgorithm::validateCalibration() const
{
	// An empty path is a valid choice, not an error, and the run still succeeds.
	if (outputFilePath.value().empty())
	{
		logLine(Log::Info,
			"No validation report is written: \"outputFilePath\" is empty; set it to a folder to keep the report in " +
				std::string(RelativeCalibrationReport::fileName));
		return true;
	}
	// Reads the motions and both results set earlier in this run, so this step must follow both
	// fits.
	const std::string report = RelativeCalibrationReport::text(m_motionDifferences1, m_motionDifferences2,
		minimumTranslation.value(), m_procrustesScale, m_procrustesTransform, m_rigidTransform);
	std::string error;
	if (RelativeCalibrationReport::append(outputFilePath.value(), report, error))
		return true;
	logLine(Log::Error, error);
	return false;
}

std::unique_ptr<MarkerDetection> RelativeCalibrationAlgorithm::createMarkerDetection() const
{
	return std::make_unique<MarkerDetection>();
}

std::pair<std::unique_ptr<TrackingSequence>, std::vector<int>> RelativeCalibrationAlgorithm::extractMarkerPosesFromImages() const
{
	if (!m_imageSet)
	{
		logLine(Log::Info, "Invalid image set");
		return {};
	}
	// All-zero intrinsics count as no calibration; each entry up to 1e-12 in magnitude counts as
	// zero.
	const auto* calibration = m_imageSet->components().get<CameraCalibrationDataComponent>();
	if (!calibration || (calibration->intrinsicMatrix().array().abs() <= zeroThreshold).all())
	{
		logLine(Log::Error, "No camera calibration found in tracked image set");
		return {};
	}

	// A new detector is made on every call, so settings from earlier runs never carry over.
	std::unique_ptr<MarkerDetection> detector = createMarkerDetection();
	detector->setCameraParameters(calibration->intrinsicMatrix(), calibration->distortion());
	detector->setMarkerConfiguration(markerConfigurationProperty.value());

	auto markerPoses = std::make_unique<TrackingSequence>("");
	std::vector<int> frames;
	int accepted = 0;
	int failed = 0;
	for (int i = 0; i < m_imageSet->size(); ++i)
	{
		const std::shared_ptr<SharedImage> image = m_imageSet->get(i);
		// A null image counts as a failed frame, the same as a missed marker.
		if (!image || !detector->detectMarker(*image, nullptr))
		{
			++failed;
			logLine(Log::Warning, "Frame " + std::to_string(i) + ": No marker detected");
			continue;
		}
		double error = 0.0;
		const Eigen::Matrix4d pose = detector->pose(&error, nullptr);
		// Refuses an all-zero pose and any error not below 5 px. The negated comparison also
		// refuses a NaN error.
		if ((pose.array().abs() <= zeroThreshold).all() || !(error < largestReprojectionError))
		{
			++failed;
			logLine(Log::Warning, "Frame " + std::to_string(i) + ": Marker detected but pose estimation failed");
			continue;
		}
		const Eigen::Vector3d t = pose.topRightCorner<3, 1>();
		logLine(Log::Debug,
			"Frame " + std::to_string(i) + ": MRE=" + text(error) + " px, " + "Raw marker translation: [" + text(t.transpose()) +
				"], " + "norm=" + text(t.norm()) + " []");
		markerPoses->add(pose);
		++accepted;
		// Indices are pushed in loop order, so `frames` stays ascending and parallel to
		// markerPoses.
		frames.push_back(i);
	}
	logLine(Log::Info,
		"Marker detection complete: " + std::to_string(accepted) + " successful, " + std::to_string(failed) + " failed out of " +
			std::to_string(m_imageSet->size()) + " frames");
	// Individual frames may fail; the extraction ends only when no frame was accepted.
	if (accepted == 0)
	{
		logLine(Log::Error, "No markers detected in any frame!");
		return {};
	}
	return {std::move(markerPoses), std::move(frames)};
}

std::unique_ptr<TrackingSequence> RelativeCalibrationAlgorithm::filterTrackingSequence(
	const TrackingSequence* sequence, const std::vector<int>& frames) const
{
	// Returns null, which compute reports as a failure.
	if (!sequence || frames.empty())
		return nullptr;
	auto filtered = std::make_unique<TrackingSequence>("");
	// Indices beyond the sequence are skipped silently, which leaves fewer samples than frames;
	// e.g. frames 0, 3, 9 on a 5-sample sequence keep 2 samples.
	for (int k : frames)
		if (k >= 0 && k < sequence->size())
			filtered->add(sequence->rawMatrix(k));
	logLine(Log::Info,
		"Filtered tracking sequence: " + std::to_string(sequence->size()) + " to " + std::to_string(filtered->size()) +
			" frames");
	return filtered;
}

}  // namespace Robotics
}  // namespace Kestrova
