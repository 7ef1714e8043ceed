#pragma once

#include <memory>
#include <string>

#include <Eigen/Core>

#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A two-joint arm: base -> link_1 (revolute about z) -> link_2 (revolute about
/// y) -> flange (fixed) -> tip (fixed, 0.1 m along z), group "arm" from base to tip.
inline std::shared_ptr<const RobotModel> twoJointModel()
{
	static const std::string urdf = R"(<?xml version="1.0"?>
<robot name="two_joint">
  <link name="base"><inertial><mass value="1"/><inertia ixx="0.01" iyy="0.01" izz="0.01" ixy="0" ixz="0" iyz="0"/></inertial></link>
  <link name="link_1"><inertial><mass value="1"/><inertia ixx="0.01" iyy="0.01" izz="0.01" ixy="0" ixz="0" iyz="0"/></inertial></link>
  <link name="link_2"><inertial><origin xyz="0.1 0 0"/><mass value="1"/><inertia ixx="0.01" iyy="0.01" izz="0.01" ixy="0" ixz="0" iyz="0"/></inertial></link>
  <link name="flange"/>
  <link name="tip"/>
  <joint name="joint_1" type="revolute">
    <parent link="base"/><child link="link_1"/>
    <origin xyz="0 0 0.2"/><axis xyz="0 0 1"/>
    <limit lower="-2" upper="2" effort="10" velocity="1"/>
  </joint>
  <joint name="joint_2" type="revolute">
    <parent link="link_1"/><child link="link_2"/>
    <origin xyz="0 0 0.3"/><axis xyz="0 1 0"/>
    <limit lower="-2" upper="2" effort="10" velocity="1"/>
  </joint>
  <joint name="joint_flange" type="fixed">
    <parent link="link_2"/><child link="flange"/>
    <origin xyz="0.2 0 0"/>
  </joint>
  <joint name="joint_tip" type="fixed">
    <parent link="flange"/><child link="tip"/>
    <origin xyz="0 0 0.1"/>
  </joint>
</robot>
)";
	static const std::string srdf = R"(<?xml version="1.0"?>
<robot name="two_joint"><group name="arm"><chain base_link="base" tip_link="tip"/></group></robot>
)";
	static const auto model =
		std::make_shared<const RobotModel>(RobotModel::loadFromBuffers("", urdf, srdf, "arm", {"base", "flange", "tip"}));
	return model;
}

inline std::shared_ptr<RobotInstance> twoJointInstance()
{
	return std::make_shared<RobotInstance>(twoJointModel());
}

/// A state of the instance with both joints at value and both timestamps stamp.
inline std::shared_ptr<const RobotState> stateAt(
	const std::shared_ptr<RobotInstance>& instance, double value, unsigned long long stamp)
{
	JointState joints;
	joints.position.measured = Eigen::VectorXd::Constant(2, value);
	return std::make_shared<const RobotState>(instance, joints, std::nullopt, stamp, stamp);
}

/// The least a concrete robot stream must add; whether it can write the robot's
/// own tool setting is chosen at construction.
class TestRobotStream : public RobotStateStream
{
public:
	explicit TestRobotStream(bool supportsNominal = false)
		: RobotStateStream("Test Robot", RobotStreamType::Control, "test stream")
		, m_supportsNominal(supportsNominal)
	{}
	~TestRobotStream() override { close(); }

	bool supportsSetting_flange_T_effector_nominal() const override { return m_supportsNominal; }

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }

private:
	bool m_supportsNominal;
};

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
