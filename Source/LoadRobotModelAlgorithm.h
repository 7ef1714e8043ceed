#pragma once

#include "Host/Algorithms/Algorithm.h"

namespace Kestrova {
namespace Robotics {

/// Loads any URDF and SRDF pair as a simulated robot.
class LoadRobotModelAlgorithm : public Algorithm
{
public:
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;
};

}  // namespace Robotics
}  // namespace Kestrova
