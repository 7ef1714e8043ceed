/*
 * Picks one pose out of the record's optional set points. The returned reference points into the
 * record, so it is valid only while the record lives.
 */
#include "Source/Common/CartesianQuantities.h"

namespace Kestrova {
namespace Robotics {

const Eigen::Isometry3d& CartesianQuantities::commandedOrDesiredOrMeasured() const
{
	if (commanded)
		return *commanded;
	return desiredOrMeasured();
}

const Eigen::Isometry3d& CartesianQuantities::desiredOrMeasured() const
{
	if (desired)
		return *desired;
	return measured;
}

}  // namespace Robotics
}  // namespace Kestrova
