#pragma once

#include "Host/Algorithms/Algorithm.h"

namespace Kestrova {

class TrackingSequence;

namespace Robotics {
namespace MotionPlanning {

/// Generates a random tracking sequence.
class RandomTrackingSequence : public Algorithm
{
public:
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;
};

/// Interpolates a tracking sequence through SE(3).
class SE3Interpolator : public Algorithm
{
public:
	explicit SE3Interpolator(TrackingSequence& sequence);
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;

private:
	TrackingSequence& m_sequence;
};

}  // namespace MotionPlanning
}  // namespace Robotics
}  // namespace Kestrova
