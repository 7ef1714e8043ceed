/*
 * Resamples a tracking sequence through a pose polynomial. The input is checked for length and
 * rigidity and stripped of consecutive duplicates. A pose interpolation then builds the
 * polynomial, whose coordinates are evaluated at evenly spaced parameters and turned back into 4x4
 * matrices. The three entry points share interpolateSequence and differ only in the interpolation
 * they pass. The two minimum-velocity ones get an empty polynomial and so always give an empty
 * pointer.
 */
#include "Source/MotionPlanning/TrackingSequenceInterpolation.h"

#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Source/MotionPlanning/Interval.h"
#include "Source/MotionPlanning/PolynomialSampler.h"
#include "Source/MotionPlanning/SE3Interpolation.h"

#include <functional>
#include <optional>
#include <sstream>

namespace Kestrova {

namespace {

using Robotics::MotionPlanning::Polynomial;
using Robotics::MotionPlanning::PolynomialSampler;
using Robotics::MotionPlanning::SE3::PolynomialSE3;
using Robotics::MotionPlanning::SE3::Poses;
using PoseInterpolation = std::function<std::optional<PolynomialSE3>(Poses)>;

const char* const logCategory = "Robotics.MotionPlanning.Polynomial.TrackingSequenceInterpolator";

/// The poses of the sequence without repetitions of the previous pose; when every
/// pose is the same, the first and the last (an interpolation that stands still).
Poses distinctConsecutivePoses(const TrackingSequence& sequence)
{
	Poses poses;
	poses.reserve(static_cast<std::size_t>(sequence.size()));
	for (int i = 0; i < sequence.size(); ++i)
	{
		const Eigen::Matrix4d matrix = sequence.matrix(i);
		// The comparison with the last kept pose is exact. Only bit-identical consecutive matrices
		// are dropped; a pose differing by rounding is kept.
		if (poses.empty() || poses.back().matrix() != matrix)
		{
			poses.emplace_back(matrix);
		}
	}
	if (poses.size() < 2)
	{
		// A sequence of one repeated pose still yields two equal waypoints. This needs a non-empty
		// sequence, which interpolateSequence checks first.
		poses.assign({Eigen::Isometry3d(sequence.matrix(0)), Eigen::Isometry3d(sequence.matrix(sequence.size() - 1))});
	}
	return poses;
}

/// The index of the first pose that is not a rigid transform, if any.
std::optional<int> firstNonRigidPose(const TrackingSequence& sequence)
{
	for (int i = 0; i < sequence.size(); ++i)
	{
		const Eigen::Matrix4d matrix = sequence.matrix(i);
		const Eigen::Matrix3d rotation = matrix.topLeftCorner<3, 3>();
		// This is the largest entry of R^T R - I, and it is 0 for an exact rotation.
		const double orthonormality = (rotation.transpose() * rotation - Eigen::Matrix3d::Identity()).lpNorm<Eigen::Infinity>();
		const double lastRow = (matrix.row(3) - Eigen::RowVector4d(0, 0, 0, 1)).lpNorm<Eigen::Infinity>();
		// Negated comparisons, so that NaN entries count as not rigid.
		if (!(orthonormality <= rigidTransformTolerance) || !(lastRow <= rigidTransformTolerance) ||
			!(rotation.determinant() > 0.0))
		{
			return i;
		}
	}
	return std::nullopt;
}

/// Samples in increasing order, so the sampler finds each sub-interval in constant time.
std::unique_ptr<TrackingSequence> sample(const PolynomialSE3& polynomial, double step)
{
	auto output = std::make_unique<TrackingSequence>("");
	const Polynomial& coordinates = polynomial.upToDateCoordinates();
	// The sampler borrows these coordinates for the whole loop, and they live as part of
	// polynomial.
	const PolynomialSampler sampler(coordinates);
	Eigen::Matrix<double, 6, 1> x;
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	const std::vector<double> times = sequenceSampleTimes(coordinates.interval(), step);
	output->reserve(static_cast<int>(times.size()));
	for (const double t : times)
	{
		// Either step can fail: the time may lie outside the domain, or the rotation vector may
		// reach the angle limit. One bad sample discards the whole output.
		if (!sampler.value(t, x) || !polynomial.parametrizationFunction(x, pose, std::nullopt))
		{
			std::ostringstream text;
			text << "Cannot evaluate the interpolated pose at parameter " << t << " of [" << coordinates.interval().leftLimit()
				 << ", " << coordinates.interval().rightLimit() << "]; no sequence is produced";
			Log::log(Log::Error, logCategory, text.str());
			return nullptr;
		}
		output->add(pose.matrix());
	}
	return output;
}

std::unique_ptr<TrackingSequence> interpolateSequence(
	const TrackingSequence& sequence, double step, const PoseInterpolation& interpolation)
{
	// This is checked before distinctConsecutivePoses reads sequence.matrix(0).
	if (sequence.size() < 2)
	{
		Log::log(Log::Error, logCategory, "Cannot interpolate just one waypoints. We need at least two waypoints.");
		return nullptr;
	}
	if (const std::optional<int> index = firstNonRigidPose(sequence))
	{
		std::ostringstream text;
		text << "Pose " << *index << " of the sequence is not a rigid transform (a rotation part that is not orthonormal "
			 << "within " << rigidTransformTolerance
			 << ", a reflection, or a last row other than 0 0 0 1); no sequence is produced";
		Log::log(Log::Error, logCategory, text.str());
		return nullptr;
	}
	const std::optional<PolynomialSE3> polynomial = interpolation(distinctConsecutivePoses(sequence));
	if (!polynomial)
	{
		// No message is logged here. The interpolation logs its own failures, and the unavailable
		// methods return empty silently.
		return nullptr;
	}
	return sample(*polynomial, step);
}

}  // namespace

std::vector<double> sequenceSampleTimes(const Robotics::MotionPlanning::Interval& interval, double step)
{
	std::vector<double> times = interval.linSpaceStep(step);
	const std::size_t n = times.size();
	// The grid's last point and the right end a rounding error apart are one sample.
	if (n >= 3 && times[n - 1] - times[n - 2] <= 1e-9 * step)
	{
		times.erase(times.end() - 2);
	}
	return times;
}

std::unique_ptr<TrackingSequence> trackingSequenceInterpolator(const TrackingSequence& sequence, double step)
{
	// A plain function is passed here; PoseInterpolation wraps it in a std::function.
	return interpolateSequence(sequence, step, Robotics::MotionPlanning::SE3::subOptimalC2BSpline);
}

std::unique_ptr<TrackingSequence> trackingSequenceInterpolatorWithMinVelInChart(const TrackingSequence& sequence, double step)
{
	return interpolateSequence(sequence, step, Robotics::MotionPlanning::SE3::optimalC2MinVelOnChart);
}

std::unique_ptr<TrackingSequence> trackingSequenceInterpolatorWithMinVelJerkInChart(
	const TrackingSequence& sequence, double k, double step)
{
	return interpolateSequence(sequence, step,
		[k](Poses poses) { return Robotics::MotionPlanning::SE3::optimalC4MinVelJerkOnChart(std::move(poses), k); });
}

}  // namespace Kestrova
