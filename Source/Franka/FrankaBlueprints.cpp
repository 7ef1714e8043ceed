#include "Source/Franka/FrankaBlueprints.h"

#include "Source/Runtime/RobotStateStream.h"


namespace Kestrova {
namespace Robotics {

std::vector<RobotBlueprint> frankaBlueprints()
{
	RobotBlueprint panda;
	panda.name = "Franka Emika Panda";
	panda.loadModel = [] { return std::shared_ptr<const RobotModel>(); };
	panda.streamCreationProperties = [](RobotStreamType) { return Properties("Stream Properties"); };
	panda.createStream = [](RobotStreamType, const Properties&) { return std::unique_ptr<RobotStateStream>(); };
	return {panda};
}

}  // namespace Robotics
}  // namespace Kestrova
