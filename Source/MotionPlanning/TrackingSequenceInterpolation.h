#pragma once

#include <memory>
#include <vector>

namespace Kestrova {

namespace Robotics::MotionPlanning {
class Interval;
}

class TrackingSequence;

// Dense resampling of a tracking sequence through SE(3): the poses (in world
// coordinates) are interpolated by a pose polynomial whose parameter runs over
// [0, ~2N] for N + 1 distinct poses, sampled every `step` from its start to its
// end. The result is a new sequence with an empty name, one pose per sample;
// the input's timestamps are not carried over. Poses equal to their predecessor
// are skipped, since no time can be allotted between them.
//
// An empty pointer, after a logged error, when the input has fewer than two poses,
// when a pose is not a rigid transform (see rigidTransformTolerance), when no pose
// polynomial can be built, or when a sample cannot be turned into a pose (rotation
// angles of 3.1 rad or more on the way).

/// How far a pose's rotation part may be from orthonormal (largest entry of
/// R^T R - I) and its last row from 0 0 0 1 for the pose to count as rigid.
constexpr double rigidTransformTolerance = 1e-6;

/// The sample parameters of an interpolated sequence: the interval sampled every
/// step from its left end, ending exactly at its right end. Where rounding puts the
/// last grid point on the right end or a hair below it, that end is not repeated.
std::vector<double> sequenceSampleTimes(const Robotics::MotionPlanning::Interval& interval, double step);

/// Through a piecewise cubic in chart coordinates with zero end velocities.
std::unique_ptr<TrackingSequence> trackingSequenceInterpolator(const TrackingSequence& sequence, double step);
/// Minimum-velocity interpolation is not available: always an empty pointer.
std::unique_ptr<TrackingSequence> trackingSequenceInterpolatorWithMinVelInChart(const TrackingSequence& sequence, double step);
/// Minimum-velocity-and-jerk interpolation (weight k) is not available: always an empty pointer.
std::unique_ptr<TrackingSequence> trackingSequenceInterpolatorWithMinVelJerkInChart(
	const TrackingSequence& sequence, double k, double step);

}  // namespace Kestrova
