/*
 * Each algorithm reports itself unavailable and sets Error on compute. The socket testing one is
 * created through createWhenEmpty.
 */
#include "Source/Tracking/TrackingAlgorithms.h"

#include "Source/Common/AlgorithmCompatibility.h"
#include "Source/Common/UnavailableCompute.h"

namespace Kestrova {
namespace Robotics {

bool GenericSocketTestingAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createWhenEmpty<GenericSocketTestingAlgorithm>(data, algorithm);
}

void GenericSocketTestingAlgorithm::compute()
{
	reportUnavailable("GenericSocketTestingAlgorithm");
	// Error is set after the report, so a caller reading the status sees the failure.
	setStatus(Error);
}

void TeleroboticsAlgorithm::compute()
{
	reportUnavailable("TeleroboticsAlgorithm");
	setStatus(Error);
}

}  // namespace Robotics
}  // namespace Kestrova
