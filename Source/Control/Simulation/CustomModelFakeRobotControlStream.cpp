/*
 * Loads a simulated robot's model from the description files that its four string parameters name,
 * and makes it the stream's robot instance.
 */
#include "Source/Control/Simulation/CustomModelFakeRobotControlStream.h"

#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

CustomModelFakeRobotControlStream::CustomModelFakeRobotControlStream(std::string robotName, const std::string& streamName)
	: FakeRobotControlStream(std::move(robotName), streamName)
	, prefix(this, "Prefix", "")
	, urdf(this, "URDF", "")
	, srdf(this, "SRDF", "")
	, group(this, "Group", "")
{}

CustomModelFakeRobotControlStream::~CustomModelFakeRobotControlStream()
{
	shutDown();
}

void CustomModelFakeRobotControlStream::initRobotInstance()
{
	auto model = std::make_shared<const RobotModel>(
		RobotModel::loadFromFiles(prefix.value(), urdf.value(), srdf.value(), group.value(), RobotModel::NotableFrames{}));
	// The model is shared as const; an instance still held elsewhere keeps the model it was made
	// with.
	instance = std::make_shared<RobotInstance>(std::move(model));
}

}  // namespace Robotics
}  // namespace Kestrova
