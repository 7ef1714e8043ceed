/*
 * An algorithm that offers a choice of stream kind and a robot type, but whose compute only
 * reports itself unavailable and ends with an Error status.
 */
#include "Source/CreateRobotStreamAlgorithm.h"

#include "Source/AlgorithmCompatibility.h"
#include "Source/UnavailableCompute.h"

namespace Kestrova {
namespace Robotics {

CreateRobotStreamAlgorithm::CreateRobotStreamAlgorithm()
{
	// The listed choices are Simulated, State and Control; the parameter defaults to Simulated.
	streamType.setAttribute("values", "Simulated, State, Control");
	streamType.setParamType(PropertiesDetail::EnumChoice);
}

bool CreateRobotStreamAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createWhenEmpty<CreateRobotStreamAlgorithm>(data, algorithm);
}

void CreateRobotStreamAlgorithm::compute()
{
	reportUnavailable("CreateRobotStreamAlgorithm");
	setStatus(Error);
}

}  // namespace Robotics
}  // namespace Kestrova
