#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Source/FrontEnd/RobotBlueprint.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

/// The blueprints of the Universal Robots support: "Universal Robots UR5e".
std::vector<RobotBlueprint> urBlueprints();

/// The blueprint of one UR type on the given model function.
RobotBlueprint makeURRobotBlueprint(
	const std::string& name, const std::function<std::shared_ptr<const RobotModel>()>& modelFunction);

// The Franka support has a stream creator of the same name and shape; each robot
// type's lives in its own namespace, so that both can be seen at once.
namespace UR {

/// A simulated, state or control stream of the given classes, configured from
/// the properties: the location is read from them ("ip", "urType"), the stream
/// then configures itself from them. Any other type value gives no stream.
template <typename SimulatedStream, typename StateStream, typename ControlStream, typename Location>
std::unique_ptr<RobotStateStream> createAndConfigureStream(RobotStreamType type, const Properties& properties)
{
	static_assert(std::is_base_of_v<RobotStateStream, SimulatedStream> && std::is_base_of_v<RobotStateStream, StateStream> &&
		std::is_base_of_v<RobotStateStream, ControlStream>);
	Location location("", "Universal Robots UR5");
	location.configure(&properties);
	std::unique_ptr<RobotStateStream> stream;
	switch (type)
	{
		case RobotStreamType::State: stream = std::make_unique<StateStream>(location, "UR State Stream"); break;
		case RobotStreamType::Control: stream = std::make_unique<ControlStream>(location, "UR Control Stream"); break;
		case RobotStreamType::Simulated: stream = std::make_unique<SimulatedStream>("Fake UR Robot Control Stream"); break;
	}
	if (stream)
		stream->configure(&properties);
	return stream;
}

}  // namespace UR

}  // namespace Robotics
}  // namespace Kestrova
