#pragma once

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"
#include "Source/RobotStreamType.h"

namespace Kestrova {
namespace Robotics {

/// Creates a robot stream of a chosen robot type and kind.
class CreateRobotStreamAlgorithm : public Algorithm
{
public:
	CreateRobotStreamAlgorithm();
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;

	Parameter<int> streamType{this, "streamType", static_cast<int>(RobotStreamType::Simulated)};
	Parameter<std::string> robotType{this, "robotType", ""};
};

}  // namespace Robotics
}  // namespace Kestrova
