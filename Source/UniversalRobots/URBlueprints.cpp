#include "Source/UniversalRobots/URBlueprints.h"

#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

std::vector<RobotBlueprint> urBlueprints()
{
	RobotBlueprint ur5e;
	ur5e.name = "Universal Robots UR5e";
	ur5e.loadModel = [] { return std::shared_ptr<const RobotModel>(); };
	ur5e.streamCreationProperties = [](RobotStreamType) { return Properties("Stream Properties"); };
	ur5e.createStream = [](RobotStreamType, const Properties&) { return std::unique_ptr<RobotStateStream>(); };
	return {ur5e};
}

}  // namespace Robotics
}  // namespace Kestrova
