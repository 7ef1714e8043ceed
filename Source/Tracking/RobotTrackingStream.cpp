#include "Source/Tracking/RobotTrackingStream.h"

#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

RobotTrackingStream::RobotTrackingStream(const DataList& data, const std::string& name)
	: IdleTrackingStream(name)
	, m_robotStream(data.getFirst<RobotStateStream>())
{
}

bool RobotTrackingStream::isCompatible(const DataList& data)
{
	return data.size() == 1 && dynamic_cast<RobotStateStream*>(data[0]) != nullptr;
}

}  // namespace Robotics
}  // namespace Kestrova
