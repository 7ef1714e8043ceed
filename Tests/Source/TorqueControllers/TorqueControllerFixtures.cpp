#include "Tests/Source/TorqueControllers/TorqueControllerFixtures.h"

#include <map>
#include <mutex>
#include <string>

#include "Source/Common/SimpleErrorMessage.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

namespace {

std::string serialArmUrdf(int joints)
{
	std::string urdf = "<?xml version=\"1.0\"?>\n<robot name=\"serial_arm\">\n";
	for (int i = 0; i <= joints; ++i)
		urdf += "  <link name=\"link_" + std::to_string(i) +
			"\"><inertial><mass value=\"1\"/><inertia ixx=\"0.01\" iyy=\"0.01\" izz=\"0.01\" ixy=\"0\" ixz=\"0\" "
			"iyz=\"0\"/></inertial></link>\n";
	for (int i = 1; i <= joints; ++i)
		urdf += "  <joint name=\"joint_" + std::to_string(i) + "\" type=\"revolute\"><parent link=\"link_" +
			std::to_string(i - 1) + "\"/><child link=\"link_" + std::to_string(i) + "\"/><origin xyz=\"0 0 0.1\"/><axis xyz=\"" +
			(i % 2 ? "0 0 1" : "0 1 0") + "\"/><limit lower=\"-3\" upper=\"3\" effort=\"10\" velocity=\"1\"/></joint>\n";
	return urdf + "</robot>\n";
}

std::string serialArmSrdf(int joints)
{
	return "<?xml version=\"1.0\"?>\n<robot name=\"serial_arm\"><group name=\"arm\"><chain base_link=\"link_0\" "
		   "tip_link=\"link_" +
		std::to_string(joints) + "\"/></group></robot>\n";
}

template <typename Result, typename Value>
Result answer(const std::optional<Value>& value, const char* what)
{
	if (value)
		return *value;
	return Utils::makeUnexpected(ErrorFrontEnd(
		std::make_unique<SimpleErrorMessage>(std::string(what) + " not available in this test", __FILE__, __LINE__)));
}

}  // namespace

std::shared_ptr<const RobotModel> serialArmModel(int joints)
{
	static std::mutex mutex;
	static std::map<int, std::shared_ptr<const RobotModel>> models;
	std::lock_guard<std::mutex> lock(mutex);
	auto& model = models[joints];
	if (!model)
	{
		const std::string tip = "link_" + std::to_string(joints);
		model = std::make_shared<const RobotModel>(
			RobotModel::loadFromBuffers("", serialArmUrdf(joints), serialArmSrdf(joints), "arm", {"link_0", tip, tip}));
	}
	return model;
}

std::shared_ptr<RobotInstance> serialArmInstance(int joints)
{
	return std::make_shared<RobotInstance>(serialArmModel(joints));
}

DynamicsInterface::TorquesResult FakeDynamics::computeCoriolis(const RobotState&, Source source)
{
	++calls;
	lastSource = source;
	return answer<TorquesResult>(coriolis, "Coriolis");
}

DynamicsInterface::JacobianResult FakeDynamics::computeJacobian(const RobotState&, Source source)
{
	++calls;
	lastSource = source;
	return answer<JacobianResult>(jacobian, "Jacobian");
}

DynamicsInterface::TorquesResult FakeDynamics::computeGravity(const RobotState&, Source source)
{
	++calls;
	lastSource = source;
	return answer<TorquesResult>(gravity, "Gravity");
}

Eigen::Matrix<double, 6, Eigen::Dynamic> identityJacobian(int joints)
{
	Eigen::Matrix<double, 6, Eigen::Dynamic> jacobian = Eigen::Matrix<double, 6, Eigen::Dynamic>::Zero(6, joints);
	for (int i = 0; i < std::min(joints, 6); ++i)
		jacobian(i, i) = 1.0;
	return jacobian;
}

RobotState makeState(const std::shared_ptr<RobotInstance>& instance, const StateRecipe& recipe)
{
	JointState joints;
	joints.position.measured = recipe.positions;
	if (recipe.velocities)
		joints.velocity = JointQuantities{*recipe.velocities, std::nullopt, std::nullopt};
	if (recipe.measuredTorque)
		joints.torque = JointQuantities{*recipe.measuredTorque, std::nullopt, std::nullopt};
	joints.desiredTorqueWithoutGravity = recipe.desiredTorqueWithoutGravity;

	std::optional<CartesianFrames> frames;
	if (recipe.reportEffector)
	{
		frames = CartesianFrames{};
		frames->effector = CartesianQuantities{recipe.base_T_effector, recipe.desiredEffector, recipe.commandedEffector};
	}
	return RobotState(instance, joints, frames, 0, 0);
}

StateRecipe restingRecipe(int joints, const Eigen::Isometry3d& base_T_effector)
{
	StateRecipe recipe;
	recipe.positions = Eigen::VectorXd::Zero(joints);
	recipe.velocities = Eigen::VectorXd::Zero(joints);
	recipe.desiredTorqueWithoutGravity = Eigen::VectorXd::Zero(joints);
	recipe.measuredTorque = Eigen::VectorXd::Zero(joints);
	recipe.base_T_effector = base_T_effector;
	return recipe;
}

Eigen::Isometry3d translation(double x, double y, double z)
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	pose.translation() = Eigen::Vector3d(x, y, z);
	return pose;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
