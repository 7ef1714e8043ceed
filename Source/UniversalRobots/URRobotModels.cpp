/*
 * Loads each UR arm's kinematic model from the embedded description folder into a function-local
 * static, so each is loaded once and then shared. Also maps the four supported type names to these
 * loaders.
 */
#include "Source/UniversalRobots/URRobotModels.h"

#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Model/RobotModel.h"

namespace Kestrova {
namespace Robotics {

namespace {

const char* const descriptionFolder = "robres://Robots/universal_robot/ur_description";

std::shared_ptr<const RobotModel> loadURModel(const std::string& arm)
{
	// For arm "ur5e" the files are urdf/ur5e/ur5e.urdf and urdf/ur5e/ur5e.srdf; the planning group
	// is "ur_manipulator", with "base_link" and "tool0" as the notable frames.
	return std::make_shared<const RobotModel>(RobotModel::loadFromFiles(descriptionFolder, "urdf/" + arm + "/" + arm + ".urdf",
		"urdf/" + arm + "/" + arm + ".srdf", "ur_manipulator", RobotModel::NotableFrames{"base_link", "tool0", "tool0"}));
}

}  // namespace

// A throwing initialiser leaves the static unset, so a later call loads again.
std::shared_ptr<const RobotModel> UR5ArmRobotModel()
{
	// The language initialises the static once and makes concurrent first callers wait for that
	// load.
	static const std::shared_ptr<const RobotModel> commonModelInstance = loadURModel("ur5");
	return commonModelInstance;
}

std::shared_ptr<const RobotModel> UR5eArmRobotModel()
{
	static const std::shared_ptr<const RobotModel> commonModelInstance = loadURModel("ur5e");
	return commonModelInstance;
}

std::shared_ptr<const RobotModel> UR10ArmRobotModel()
{
	static const std::shared_ptr<const RobotModel> commonModelInstance = loadURModel("ur10");
	return commonModelInstance;
}

std::shared_ptr<const RobotModel> UR10eArmRobotModel()
{
	static const std::shared_ptr<const RobotModel> commonModelInstance = loadURModel("ur10e");
	return commonModelInstance;
}

// Exact comparison with the SupportedRobotTypes names; any other string gives null, which makes
// URControlStream refuse to open.
std::shared_ptr<const RobotModel> urRobotModelForType(const std::string& robotType)
{
	if (robotType == SupportedRobotTypes::UR5e)
		return UR5eArmRobotModel();
	if (robotType == SupportedRobotTypes::UR5)
		return UR5ArmRobotModel();
	if (robotType == SupportedRobotTypes::UR10)
		return UR10ArmRobotModel();
	if (robotType == SupportedRobotTypes::UR10e)
		return UR10eArmRobotModel();
	return nullptr;
}

}  // namespace Robotics
}  // namespace Kestrova
