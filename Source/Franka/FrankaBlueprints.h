#pragma once

#include <memory>
#include <vector>

#include "Host/Config/Properties.h"
#include "Source/FrontEnd/RobotBlueprint.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

/// The blueprints of the Franka robot support: "Franka Emika Panda".
std::vector<RobotBlueprint> frankaBlueprints();

/// Makes the stream of a robot type's stream type from its "Stream Properties":
/// the simulated stream from its own constructor, the read-only and the
/// controllable streams from a location configured from the block; then the
/// stream is configured from the block. Empty for any other stream type.
template <typename SimulatedStream, typename StateStream, typename ControlStream, typename Location>
std::unique_ptr<RobotStateStream> createAndConfigureStream(RobotStreamType type, const Properties& properties)
{
	std::unique_ptr<RobotStateStream> stream;
	Location location("");
	location.configure(&properties);
	switch (type)
	{
		case RobotStreamType::State: stream = std::make_unique<StateStream>(location, "Franka State Stream"); break;
		case RobotStreamType::Control: stream = std::make_unique<ControlStream>(location, "Franka Control Stream"); break;
		case RobotStreamType::Simulated: stream = std::make_unique<SimulatedStream>(); break;
		default: break;
	}
	if (stream)
		stream->configure(&properties);
	return stream;
}

}  // namespace Robotics
}  // namespace Kestrova
