#include "Tests/Source/ControlPanels/PanelTestStream.h"

#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

PanelTestStream::PanelTestStream(unsigned offers, std::shared_ptr<const RobotModel> model)
	: RobotStateStream("Test Robot", RobotStreamType::Control, "Panel Test Stream")
{
	if (!(offers & WithoutRobot))
		init(std::make_shared<RobotInstance>(model ? model : pandaArmModel()));
	const std::pair<Offer, std::pair<const char*, ControlInterfaceBase*>> entries[] = {
		{Status, {"StatusInterface", static_cast<StatusInterface*>(this)}},
		{JointStreaming, {"JointStreamingControlInterface", static_cast<JointStreamingControlInterface*>(this)}},
		{CartesianStreaming, {"CartesianStreamingControlInterface", static_cast<CartesianStreamingControlInterface*>(this)}},
		{JointPTP, {"JointPTPControlInterface", static_cast<JointPTPControlInterface*>(this)}},
		{CartesianPTP, {"CartesianPTPControlInterface", static_cast<CartesianPTPControlInterface*>(this)}},
		{Controllers, {"ControllerInterface", static_cast<ControllerConfigurationInterface*>(this)}},
		{Collision, {"CollisionDetectionPresetInterface", static_cast<CollisionDetectionPresetInterface*>(this)}},
	};
	for (const auto& [bit, entry] : entries)
		if (offers & bit)
			controlInterfaces[entry.first] = entry.second;
}

PanelTestStream::~PanelTestStream()
{
	close();
}

void PanelTestStream::publish(const std::optional<Eigen::VectorXd>& joints)
{
	auto state = std::make_shared<RobotState>(std::shared_ptr<const RobotInstance>(instance));
	if (joints)
		state->jointState.position.measured = *joints;
	publishNewData(state);
}

/// Two branches from one base: "a_link" then its leaf "z_tip", and the leaf "m_tip";
/// the leaves come in tree order "z_tip", "m_tip", against their name order.
std::shared_ptr<const RobotModel> forkedModel()
{
	static const std::string urdf = R"(<?xml version="1.0"?>
<robot name="forked">
  <link name="base"/><link name="a_link"/><link name="z_tip"/><link name="m_tip"/>
  <joint name="joint_a" type="revolute">
    <parent link="base"/><child link="a_link"/>
    <origin xyz="0.1 0 0"/><axis xyz="0 0 1"/><limit lower="-1" upper="1" effort="1" velocity="1"/>
  </joint>
  <joint name="joint_z" type="fixed">
    <parent link="a_link"/><child link="z_tip"/><origin xyz="0.1 0 0"/>
  </joint>
  <joint name="joint_m" type="revolute">
    <parent link="base"/><child link="m_tip"/>
    <origin xyz="0 0.2 0"/><axis xyz="0 0 1"/><limit lower="-1" upper="1" effort="1" velocity="1"/>
  </joint>
</robot>
)";
	static const std::string srdf = R"(<?xml version="1.0"?>
<robot name="forked"><group name="all"><link name="base"/><link name="a_link"/><link name="z_tip"/><link name="m_tip"/></group></robot>
)";
	static const auto model =
		std::make_shared<const RobotModel>(RobotModel::loadFromBuffers("", urdf, srdf, "all", {"base", "", "z_tip"}));
	return model;
}

MotionResult PanelTestStream::accepted()
{
	std::promise<bool> done;
	done.set_value(true);
	return done.get_future().share();
}

MotionResult PanelTestStream::startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>&& generator)
{
	jointGenerator = std::move(generator);
	return accepted();
}

MotionResult PanelTestStream::startMotion(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>>&& generator)
{
	cartesianGenerator = std::move(generator);
	return accepted();
}

MotionResult PanelTestStream::startMotion(const Eigen::VectorXd& target, RateLimits limits)
{
	jointPTPStart = std::make_pair(target, limits);
	return accepted();
}

MotionResult PanelTestStream::startMotion(const Eigen::Isometry3d& target, RateLimits limits)
{
	cartesianPTPStart = std::make_pair(target, limits);
	return accepted();
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
