/*
 * Builds serial-arm robot descriptions and loads each into a RobotModel, cached per joint count
 * and shared behind a mutex, and wraps that model in a fresh RobotInstance on each request.
 * FakeDynamics answers each dynamics call with whatever the test stored in its optional fields, or
 * with an error result when that field is empty, counting calls and keeping the latest source. A
 * test sets those fields before the controller asks for them. The remaining helpers build a
 * Jacobian with ones on its diagonal, a RobotState from a StateRecipe, a resting recipe and a pure
 * translation pose.
 */
#include "Tests/Source/TorqueControllers/TorqueControllerFixtures.h"

#include <map>
#include <mutex>
#include <string>

#include "Source/Common/SimpleErrorMessage.h"
#include "Tests/TestSupport/TestRobotDescription.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

namespace {

/// link_0 to link_<joints>, each 0.1 m past the last, with revolute joints alternately about z and y.
::Kestrova::Testing::TestRobotDescription serialArm(int joints)
{
	::Kestrova::Testing::TestRobotDescription robot("serial_arm");
	// The loop runs to joints inclusive, so n joints give n+1 links, all with the same inertial
	// values.
	for (int i = 0; i <= joints; ++i)
		robot.link("link_" + std::to_string(i)).inertial(1.0, 0.01);
	// Joint i joins link i-1 to link i, and odd i picks z. For three joints that gives joint_1
	// about z, joint_2 about y and joint_3 about z, all with the same limits.
	for (int i = 1; i <= joints; ++i)
		robot.revolute("joint_" + std::to_string(i), "link_" + std::to_string(i - 1), "link_" + std::to_string(i))
			.at("0 0 0.1")
			.along(i % 2 ? "0 0 1" : "0 1 0")
			.limits(-3, 3, 10);
	// The group name "arm" must match the group that serialArmModel passes to loadFromBuffers.
	robot.chainGroup("arm", "link_0", "link_" + std::to_string(joints));
	return robot;
}

// An engaged optional converts to Result. An empty one becomes an unexpected error whose text is
// what plus " not available in this test", e.g. "Gravity not available in this test".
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
	// These function-local statics live for the whole test process, so every test asking for the
	// same joint count gets the same model.
	static std::mutex mutex;
	static std::map<int, std::shared_ptr<const RobotModel>> models;
	// The lock covers both the lookup and the load, so concurrent callers with one count load it
	// once.
	std::lock_guard<std::mutex> lock(mutex);
	// operator[] inserts an empty pointer for a new count, which the check below fills.
	auto& model = models[joints];
	if (!model)
	{
		const std::string tip = "link_" + std::to_string(joints);
		// The description is built twice, once for the URDF and once for the SRDF; both describe
		// the same arm.
		model = std::make_shared<const RobotModel>(
			RobotModel::loadFromBuffers("", serialArm(joints).urdf(), serialArm(joints).srdf(), "arm", {"link_0", tip, tip}));
	}
	return model;
}

std::shared_ptr<RobotInstance> serialArmInstance(int joints)
{
	// Each call gives a new instance over the shared model, so instances are never shared between
	// tests.
	return std::make_shared<RobotInstance>(serialArmModel(joints));
}

// All three fakes ignore the state, add one to calls and overwrite lastSource with the source as
// an int.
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
	// Six joints give the 6x6 identity. With seven, column 6 stays zero; with three, rows 3 to 5
	// stay zero.
	for (int i = 0; i < std::min(joints, 6); ++i)
		jacobian(i, i) = 1.0;
	return jacobian;
}

RobotState makeState(const std::shared_ptr<RobotInstance>& instance, const StateRecipe& recipe)
{
	JointState joints;
	joints.position.measured = recipe.positions;
	// Velocities and torques fill only the first slot, the other two stay empty, and an absent
	// recipe entry leaves that quantity default.
	if (recipe.velocities)
		joints.velocity = JointQuantities{*recipe.velocities, std::nullopt, std::nullopt};
	if (recipe.measuredTorque)
		joints.torque = JointQuantities{*recipe.measuredTorque, std::nullopt, std::nullopt};
	joints.desiredTorqueWithoutGravity = recipe.desiredTorqueWithoutGravity;

	std::optional<CartesianFrames> frames;
	// With reportEffector false the state carries no Cartesian frames at all.
	if (recipe.reportEffector)
	{
		frames = CartesianFrames{};
		frames->effector = CartesianQuantities{recipe.base_T_effector, recipe.desiredEffector, recipe.commandedEffector};
	}
	return RobotState(instance, joints, frames, 0, 0);
}

StateRecipe restingRecipe(int joints, const Eigen::Isometry3d& base_T_effector)
{
	// All optional vectors become zero vectors of the given length, while the desired and
	// commanded effector poses stay empty.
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
