#include "Source/Panels/AlgorithmPanels.h"

#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/LoadRobotModelAlgorithm.h"
#include "Source/FrontEnd/ManageRobotStreamAlgorithm.h"
#include "Source/Tracking/TrackingAlgorithms.h"

namespace Kestrova {
namespace Robotics {

CreateRobotStreamController::CreateRobotStreamController(CreateRobotStreamAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, false)
{
}

ManageRobotStreamController::ManageRobotStreamController(ManageRobotStreamAlgorithm* algorithm)
	: AlgorithmController(algorithm)
{
}

LoadRobotModelController::LoadRobotModelController(LoadRobotModelAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, true)
{
}

GenericSocketTestingController::GenericSocketTestingController(GenericSocketTestingAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, false)
{
}

TeleroboticsController::TeleroboticsController(TeleroboticsAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, false)
{
}

}  // namespace Robotics
}  // namespace Kestrova
