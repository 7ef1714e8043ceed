/*
 * Builds UR robot blueprints whose lambdas capture the robot name. streamCreationProperties gives
 * empty properties for a simulated stream and default location settings otherwise. createStream
 * forces urType to the blueprint's name before calling UR::createAndConfigureStream. urBlueprints
 * offers only the UR5e.
 */
#include "Source/UniversalRobots/URBlueprints.h"

#include "Host/Config/Properties.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/UniversalRobots/FakeURControlStream.h"
#include "Source/UniversalRobots/URControlStream.h"
#include "Source/UniversalRobots/URRobotLocation.h"
#include "Source/UniversalRobots/URRobotModels.h"
#include "Source/UniversalRobots/URStateStream.h"

namespace Kestrova {
namespace Robotics {

RobotBlueprint makeURRobotBlueprint(
	const std::string& name, const std::function<std::shared_ptr<const RobotModel>()>& modelFunction)
{
	RobotBlueprint blueprint;
	blueprint.name = name;
	// Captured by value, so the blueprint stays valid after the caller's function is gone.
	blueprint.loadModel = [modelFunction] { return modelFunction(); };
	blueprint.streamCreationProperties = [name](RobotStreamType type) {
		Properties properties("Stream Properties");
		if (type == RobotStreamType::Simulated)
			return properties;
		// The location starts with an empty first argument and type UR5. Its urType is then set to
		// the blueprint's name, so the written properties carry that name.
		URRobotLocation location("", SupportedRobotTypes::UR5);
		location.urType.setValue(name);
		location.configuration(&properties);
		return properties;
	};
	blueprint.createStream = [name](RobotStreamType type, const Properties& properties) {
		Properties adjusted = properties;
		// Overrides any urType the caller passed, so each blueprint always creates its own robot
		// type.
		adjusted.setParam("urType", name);
		return UR::createAndConfigureStream<FakeURControlStream, URStateStream, URControlStream, URRobotLocation>(type, adjusted);
	};
	// The simulated stream's custom control widget needs the stream panels of the
	// host display; until it exists no UR stream has a custom control widget.
	return blueprint;
}

std::vector<RobotBlueprint> urBlueprints()
{
	// Only the UR5e blueprint is offered, with the UR5eArmRobotModel function as its model loader.
	return {makeURRobotBlueprint(SupportedRobotTypes::UR5e, UR5eArmRobotModel)};
}

}  // namespace Robotics
}  // namespace Kestrova
