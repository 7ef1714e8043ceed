/*
 * Picks the robot stream and the other stream out of a selection, and presets a host hand-eye
 * algorithm's method and hand instrument for a robot. Both functions are stateless.
 */
#include "Source/Calibration/HandEyeInputs.h"

#include <vector>

#include "Host/Vision/LiveHandEyeAlgorithmBase.h"
#include "Source/Tracking/RobotTrackingStream.h"

namespace Kestrova {
namespace Robotics {

HandEyeInputs HandEyeInputs::from(const DataList& data)
{
	std::vector<TrackingStream*> streams;
	for (Data* item : data)
		if (item && item->kind() == 9)
			if (auto* stream = dynamic_cast<TrackingStream*>(item))
				streams.push_back(stream);
	// A non-stream item makes the counts differ, so any mixed selection yields nulls. streams[0]
	// is tried as the robot first.
	if (streams.size() != data.size() || streams.size() != 2)
		return {};
	if (auto* robot = dynamic_cast<RobotTrackingStream*>(streams[0]))
		return {robot, streams[1]};
	if (auto* robot = dynamic_cast<RobotTrackingStream*>(streams[1]))
		return {robot, streams[0]};
	return {};
}

void HandEyeInputs::presetForRobot(LiveHandEyeAlgorithmBase& algorithm)
{
	algorithm.calibrationMethod = 2;
	algorithm.handInstrument = 0;
}

}  // namespace Robotics
}  // namespace Kestrova
