/*
 * Declares one blueprint for the Panda arm, which pairs its model loader with a stream factory.
 * The property block offered before a stream is made holds the robot's location only for the state
 * and control types.
 */
#include "Source/Franka/FrankaBlueprints.h"

#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Franka/FrankaControlStream.h"
#include "Source/Franka/FrankaLocation.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/Franka/FrankaStateStream.h"

namespace Kestrova {
namespace Robotics {

namespace {

Properties pandaStreamProperties(RobotStreamType type)
{
	// The simulated stream gets a block with no location, so no robot address is asked for.
	Properties properties("Stream Properties");
	// Only the hardware streams need to know where the robot is.
	if (type != RobotStreamType::Simulated)
		FrankaLocation("").configuration(&properties);
	return properties;
}

}  // namespace

std::vector<RobotBlueprint> frankaBlueprints()
{
	RobotBlueprint panda;
	panda.name = SupportedRobotTypes::FrankaPanda;
	panda.loadModel = [] { return frankaPandaArmRobotModel(); };
	panda.streamCreationProperties = pandaStreamProperties;
	panda.createStream =
		createAndConfigureStream<FakeFrankaControlStream, FrankaStateStream, FrankaControlStream, FrankaLocation>;
	return {panda};
}

}  // namespace Robotics
}  // namespace Kestrova
