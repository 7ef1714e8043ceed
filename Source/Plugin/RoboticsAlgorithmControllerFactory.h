#pragma once

#include "Host/Algorithms/AlgorithmControllerFactory.h"

namespace Kestrova {
namespace Robotics {

/// Chooses the panel of each of the plug-in's algorithms by its dynamic type.
/// Called on the GUI thread; the caller owns the controller.
class RoboticsAlgorithmControllerFactory : public AlgorithmControllerFactory
{
public:
	RoboticsAlgorithmControllerFactory();
	AlgorithmController* create(Algorithm* algorithm) const override;
};

}  // namespace Robotics
}  // namespace Kestrova
