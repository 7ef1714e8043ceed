/*
 * Builds the item that carries one robot state; clone uses the default copy, so the clone shares
 * the same state object rather than a copy of it.
 */
#include "Source/Runtime/RobotStateStreamData.h"

#include "Source/Runtime/RobotState.h"

namespace Kestrova {
namespace Robotics {

RobotStateStreamData::RobotStateStreamData(const Stream* stream, std::shared_ptr<const RobotState> robotState)
	: StreamData(stream)
	, robotState(std::move(robotState))
{}

RobotStateStreamData::~RobotStateStreamData() = default;

std::unique_ptr<StreamData> RobotStateStreamData::clone() const
{
	return std::make_unique<RobotStateStreamData>(*this);
}

}  // namespace Robotics
}  // namespace Kestrova
