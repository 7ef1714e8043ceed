#pragma once

#include "Host/Algorithms/Algorithm.h"

namespace Kestrova {
namespace Robotics {

/// Administers a Panda through its web interface (brakes, FCI, control token).
class FrankaManagerAlgorithm : public Algorithm
{
public:
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;
};

}  // namespace Robotics
}  // namespace Kestrova
