#pragma once

#include "Host/Vision/LiveHandEyeAlgorithms.h"

namespace Kestrova {
namespace Robotics {

class RobotTrackingStream;

/// The robot tracking stream and the other tracking stream of a selection of
/// exactly two tracking streams, or nulls when it is not such a selection.
struct HandEyeInputs
{
	RobotTrackingStream* robot = nullptr;
	TrackingStream* other = nullptr;
	static HandEyeInputs from(const DataList& data);
};

/// Hand-eye calibration between a robot tracking stream and a camera or tracker.
class HandEyeCalibrationAlgorithm : public LiveHandEyeCalibrationAlgorithm
{
public:
	HandEyeCalibrationAlgorithm(RobotTrackingStream* robot, TrackingStream* other);
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
};

/// Evaluation of a hand-eye calibration against a robot tracking stream.
class HandEyeEvaluationAlgorithm : public LiveHandEyeEvaluationAlgorithm
{
public:
	HandEyeEvaluationAlgorithm(RobotTrackingStream* robot, TrackingStream* other);
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
};

}  // namespace Robotics
}  // namespace Kestrova
