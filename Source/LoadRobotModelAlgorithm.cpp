/*
 * Accepts any input, but compute loads nothing: it reports the algorithm through reportUnavailable
 * and always ends with status Error.
 */
#include "Source/LoadRobotModelAlgorithm.h"

#include "Source/AlgorithmCompatibility.h"
#include "Source/UnavailableCompute.h"

namespace Kestrova {
namespace Robotics {

bool LoadRobotModelAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createForAnyInput<LoadRobotModelAlgorithm>(data, algorithm);
}

void LoadRobotModelAlgorithm::compute()
{
	reportUnavailable("LoadRobotModelAlgorithm");
	setStatus(Error);
}

}  // namespace Robotics
}  // namespace Kestrova
