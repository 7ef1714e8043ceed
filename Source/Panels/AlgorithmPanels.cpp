/*
 * Defines the constructors of three robot panels. The two built on DefaultAlgorithmController pass
 * an empty string and two flags, which differ only in the last flag. ManageRobotStreamController
 * is built on the plain AlgorithmController with just its algorithm.
 */
#include "Source/Panels/AlgorithmPanels.h"

#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/LoadRobotModelAlgorithm.h"
#include "Source/FrontEnd/ManageRobotStreamAlgorithm.h"

namespace Kestrova {
namespace Robotics {

CreateRobotStreamController::CreateRobotStreamController(CreateRobotStreamAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, false)
{}

ManageRobotStreamController::ManageRobotStreamController(ManageRobotStreamAlgorithm* algorithm)
	: AlgorithmController(algorithm)
{}

LoadRobotModelController::LoadRobotModelController(LoadRobotModelAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, true)
{}

}  // namespace Robotics
}  // namespace Kestrova
