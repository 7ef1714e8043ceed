#pragma once

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"

#include <memory>

namespace Kestrova {

class TrackingSequence;

namespace Robotics {
namespace MotionPlanning {

/// Generates a tracking sequence of random poses (translation in [-1, 1]^3,
/// rotation by up to 3.1 rad). Successive computations append to the same
/// sequence until it is taken.
class RandomTrackingSequence : public Algorithm
{
public:
	RandomTrackingSequence();
	~RandomTrackingSequence() override;

	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;
	/// The sequence gathered so far; a new empty one takes its place.
	OwningDataList takeOutput() override;

	Parameter<unsigned long> numberOfPoints{this, "numberOfPoints", 1};

private:
	std::unique_ptr<TrackingSequence> output;
};

/// Interpolates a copy of a tracking sequence through SE(3) and samples the
/// interpolation at the parameter step 0.01 into a new sequence.
///
/// Only BSpline is available; MinVelNorm (the default) and MinVelJerk end
/// with status Error and a message naming the method, and without output.
class SE3Interpolator : public Algorithm
{
public:
	/// A fixed underlying type: a configuration may hold any integer, which compute refuses.
	enum InterpolationMethod : int
	{
		BSpline = 0,
		MinVelNorm = 1,
		MinVelJerk = 2
	};

	explicit SE3Interpolator(const TrackingSequence& sequence);
	~SE3Interpolator() override;

	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;
	/// The last interpolated sequence, if any; a new empty one takes its place.
	OwningDataList takeOutput() override;

	/// Weight of the jerk term of MinVelJerk.
	Parameter<double> k{this, "k", 1.0};
	Parameter<InterpolationMethod> interpolationMethod{this, "interpolationMethod", MinVelNorm};

private:
	std::unique_ptr<TrackingSequence> input;
	std::unique_ptr<TrackingSequence> output;
};

}  // namespace MotionPlanning
}  // namespace Robotics
}  // namespace Kestrova
