/*
 * Sets the display label of the saturateTau flag that every torque controller's parameters carry.
 */
#include "Source/Control/TorqueControllers/TorqueControllerParameters.h"

namespace Kestrova {
namespace Robotics {

TorqueControllerParametersInterface::TorqueControllerParametersInterface()
{
	saturateTau.setLabel("Saturate tau");
}

}  // namespace Robotics
}  // namespace Kestrova
