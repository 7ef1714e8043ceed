#pragma once

#include <string>
#include <utility>

#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A robot stream that only goes through the host life cycle: opening, starting
/// and stopping succeed, and it publishes nothing by itself. A class derived from
/// it closes the stream in its own destructor too.
class InertRobotStream : public RobotStateStream
{
public:
	InertRobotStream(std::string robotType, RobotStreamType streamType, const std::string& streamName)
		: RobotStateStream(std::move(robotType), streamType, streamName)
	{}
	~InertRobotStream() override { close(); }
	bool supportsSetting_flange_T_effector_nominal() const override { return false; }

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
