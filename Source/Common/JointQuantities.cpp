/*
 * Chooses a joint quantity's set point by falling back from commanded to desired to measured,
 * returning a reference into the record rather than a copy.
 */
#include "Source/Common/JointQuantities.h"

namespace Kestrova {
namespace Robotics {

const Eigen::VectorXd& JointQuantities::commandedOrDesiredOrMeasured() const
{
	if (commanded)
		return *commanded;
	return desiredOrMeasured();
}

const Eigen::VectorXd& JointQuantities::desiredOrMeasured() const
{
	if (desired)
		return *desired;
	return measured;
}

}  // namespace Robotics
}  // namespace Kestrova
