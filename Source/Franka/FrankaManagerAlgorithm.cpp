#include "Source/Franka/FrankaManagerAlgorithm.h"

#include "Source/Common/AlgorithmCompatibility.h"
#include "Source/Common/UnavailableCompute.h"

namespace Kestrova {
namespace Robotics {

bool FrankaManagerAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createWhenEmpty<FrankaManagerAlgorithm>(data, algorithm);
}

void FrankaManagerAlgorithm::compute()
{
	reportUnavailable("FrankaManagerAlgorithm");
	setStatus(Error);
}

}  // namespace Robotics
}  // namespace Kestrova
