/*
 * Loads each Panda description once from the embedded resource folder and hands every caller the
 * same immutable model. The two variants differ only in files, planning group and effector frame.
 */
#include "Source/Franka/FrankaRobotModels.h"

#include "Source/Model/RobotModel.h"

namespace Kestrova {
namespace Robotics {

namespace {

const char* const descriptionFolder = "robres://Robots/franka/franka_description";

std::shared_ptr<const RobotModel> loadPandaModel(const char* urdf, const char* srdf, const char* group, const char* effector)
{
	// Base panda_link0 and flange panda_link8 are common to both variants; only the effector frame
	// differs.
	return std::make_shared<const RobotModel>(RobotModel::loadFromFiles(
		descriptionFolder, urdf, srdf, group, RobotModel::NotableFrames{"panda_link0", "panda_link8", effector}));
}

}  // namespace

// A throwing initialiser leaves the static unset, so a later call loads again.
std::shared_ptr<const RobotModel> frankaPandaArmRobotModel()
{
	// A function-local static, so concurrent first calls wait for one single load.
	static const std::shared_ptr<const RobotModel> commonModelInstance =
		loadPandaModel("urdf/panda_arm.urdf", "urdf/panda_arm.srdf", "panda_arm", "panda_link8");
	return commonModelInstance;
}

std::shared_ptr<const RobotModel> frankaPandaArmHandRobotModel()
{
	static const std::shared_ptr<const RobotModel> commonModelInstance =
		loadPandaModel("urdf/panda_arm_hand.urdf", "urdf/panda_arm_hand.srdf", "panda_manipulator", "panda_hand_tcp");
	return commonModelInstance;
}

}  // namespace Robotics
}  // namespace Kestrova
