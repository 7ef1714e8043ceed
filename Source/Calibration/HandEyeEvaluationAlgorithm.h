#pragma once

#include "Host/Vision/LiveHandEyeEvaluationAlgorithm.h"

namespace Kestrova {
namespace Robotics {

class RobotTrackingStream;

/// The host's live hand-eye evaluation with a robot tracking stream as the
/// hand and any other tracking stream as the eye. Threads as in the host base.
class HandEyeEvaluationAlgorithm : public LiveHandEyeEvaluationAlgorithm
{
public:
	/// Keeps the host's settings; createCompatible presets them for a robot.
	HandEyeEvaluationAlgorithm(RobotTrackingStream* robotStream, TrackingStream* otherStream);
	~HandEyeEvaluationAlgorithm() override;

	/// As HandEyeCalibrationAlgorithm::createCompatible.
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
};

}  // namespace Robotics
}  // namespace Kestrova
