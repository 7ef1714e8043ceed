#pragma once

#include "Host/Algorithms/Algorithm.h"
#include "Host/Vision/MarkerConfiguration.h"

namespace Kestrova {

class TrackingSequence;
class TrackedSharedImageSet;

namespace Robotics {

/// Computes the transform between two trackers from two recorded sequences, or
/// from an image set with tracking.
class RelativeCalibrationAlgorithm : public Algorithm
{
public:
	RelativeCalibrationAlgorithm(TrackingSequence* first, TrackingSequence* second);
	explicit RelativeCalibrationAlgorithm(TrackedSharedImageSet* images);
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;

	/// The marker the camera looks for; edited in place by the panel.
	MarkerConfiguration& markerConfiguration() { return m_markerConfiguration; }

private:
	TrackingSequence* m_first = nullptr;
	TrackingSequence* m_second = nullptr;
	TrackedSharedImageSet* m_images = nullptr;
	MarkerConfiguration m_markerConfiguration;
};

}  // namespace Robotics
}  // namespace Kestrova
