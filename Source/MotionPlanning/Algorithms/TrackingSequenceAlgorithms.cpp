#include "Source/MotionPlanning/Algorithms/TrackingSequenceAlgorithms.h"

#include "Host/Data/TrackingSequence.h"
#include "Source/AlgorithmCompatibility.h"
#include "Source/UnavailableCompute.h"

namespace Kestrova {
namespace Robotics {
namespace MotionPlanning {

bool RandomTrackingSequence::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createForAnyInput<RandomTrackingSequence>(data, algorithm);
}

void RandomTrackingSequence::compute()
{
	reportUnavailable("RandomTrackingSequence");
	setStatus(Error);
}

SE3Interpolator::SE3Interpolator(TrackingSequence& sequence)
	: m_sequence(sequence)
{
}

bool SE3Interpolator::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createOnSingle<SE3Interpolator, TrackingSequence>(data, algorithm);
}

void SE3Interpolator::compute()
{
	reportUnavailable("SE3Interpolator");
	setStatus(Error);
}

}  // namespace MotionPlanning
}  // namespace Robotics
}  // namespace Kestrova
