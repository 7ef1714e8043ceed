#pragma once

#include "Host/Data/DataList.h"
#include "Source/Tracking/IdleTrackingStream.h"

namespace Kestrova {
namespace Robotics {

class RobotStateStream;

/// Turns a robot stream's states into flange and effector poses.
class RobotTrackingStream : public IdleTrackingStream
{
public:
	RobotTrackingStream(const DataList& data, const std::string& name);
	static bool isCompatible(const DataList& data);

	RobotStateStream* robotStream() const { return m_robotStream; }

private:
	RobotStateStream* m_robotStream;
};

/// A robot tracking stream that also publishes the ultrasound probe.
class RobotUSTrackingStream : public RobotTrackingStream
{
public:
	using RobotTrackingStream::RobotTrackingStream;
};

}  // namespace Robotics
}  // namespace Kestrova
