#include "Source/Franka/FrankaBlueprints.h"

#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Franka/FrankaLocation.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/Common/SupportedRobotTypes.h"

namespace Kestrova {
namespace Robotics {

namespace {

Properties pandaStreamProperties(RobotStreamType type)
{
	Properties properties("Stream Properties");
	// Only the hardware streams need to know where the robot is.
	if (type != RobotStreamType::Simulated)
		FrankaLocation("").configuration(&properties);
	return properties;
}

std::unique_ptr<RobotStateStream> createPandaStream(RobotStreamType type, const Properties& properties)
{
	// The State and Control streams drive a real robot through its vendor
	// library, which this build does not have: only the simulated one is made.
	if (type != RobotStreamType::Simulated)
		return nullptr;
	auto stream = std::make_unique<FakeFrankaControlStream>();
	stream->configure(&properties);
	return stream;
}

}  // namespace

std::vector<RobotBlueprint> frankaBlueprints()
{
	RobotBlueprint panda;
	panda.name = SupportedRobotTypes::FrankaPanda;
	panda.loadModel = [] { return frankaPandaArmRobotModel(); };
	panda.streamCreationProperties = pandaStreamProperties;
	panda.createStream = createPandaStream;
	return {panda};
}

}  // namespace Robotics
}  // namespace Kestrova
