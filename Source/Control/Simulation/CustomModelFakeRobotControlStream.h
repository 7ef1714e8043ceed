#pragma once

#include <string>

#include "Host/Config/Parameter.h"
#include "Source/Control/Simulation/FakeRobotControlStream.h"

namespace Kestrova {
namespace Robotics {

/// A simulated robot of any description on disk: its model is loaded from the
/// URDF and SRDF files that "Prefix", "URDF" and "SRDF" name, with the planning
/// group "Group" (empty: the model's default), the first time the stream is
/// configured or started.
class CustomModelFakeRobotControlStream : public FakeRobotControlStream
{
public:
	CustomModelFakeRobotControlStream(std::string robotName, const std::string& streamName);
	~CustomModelFakeRobotControlStream() override;

	/// Loads the model and makes a new instance of it the stream's instance.
	/// Throws std::runtime_error when a file cannot be read or does not parse.
	void initRobotInstance() override;

	/// Folder of the description files.
	Parameter<std::string> prefix;
	/// URDF file, absolute or relative to the folder.
	Parameter<std::string> urdf;
	/// SRDF file, absolute or relative to the folder.
	Parameter<std::string> srdf;
	Parameter<std::string> group;
};

}  // namespace Robotics
}  // namespace Kestrova
