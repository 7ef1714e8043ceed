#pragma once

#include <string>

#include <Eigen/Core>

#include "Source/Tracking/RobotTrackingStream.h"

namespace Kestrova {
namespace Robotics {

/// The robot tracking stream of an ultrasound probe held by the robot: one
/// instrument per sample, the probe centre ("uscenter", id "usc"), placed at a
/// fixed rotation from the effector. Threads as in RobotTrackingStream.
class RobotUSTrackingStream : public RobotTrackingStream
{
public:
	inline static const std::string INSTRUMENT_ID = "usc";
	inline static const std::string INSTRUMENT_NAME = "uscenter";

	RobotUSTrackingStream(RobotStateStream* robotStream, const std::string& name);
	/// Also attaches the probe's instrument-calibration entry to the stream.
	RobotUSTrackingStream(const DataList& data, const std::string& name);
	~RobotUSTrackingStream() override;

	/// Effector to probe centre: +90 degrees about X, no translation.
	static Eigen::Matrix4d computeOffset();

	std::vector<TrackingInstrument> computeInstruments(const RobotState& state) const override;

private:
	Eigen::Matrix4d m_offset;
};

}  // namespace Robotics
}  // namespace Kestrova
