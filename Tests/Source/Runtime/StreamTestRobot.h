#pragma once

#include <memory>
#include <string>

#include <Eigen/Core>

#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Tests/TestSupport/TestRobotDescription.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A two-joint arm: base -> link_1 (revolute about z) -> link_2 (revolute about
/// y) -> flange (fixed) -> tip (fixed, 0.1 m along z), group "arm" from base to tip.
inline std::shared_ptr<const RobotModel> twoJointModel()
{
	static const auto model = [] {
		::Kestrova::Testing::TestRobotDescription robot("two_joint");
		robot.link("base").inertial(1.0, 0.01);
		robot.link("link_1").inertial(1.0, 0.01);
		robot.link("link_2").inertial(1.0, 0.01, "0.1 0 0");
		robot.links({"flange", "tip"});
		robot.revolute("joint_1", "base", "link_1").at("0 0 0.2").limits(-2, 2, 10);
		robot.revolute("joint_2", "link_1", "link_2").at("0 0 0.3").along("0 1 0").limits(-2, 2, 10);
		robot.fixed("joint_flange", "link_2", "flange").at("0.2 0 0");
		robot.fixed("joint_tip", "flange", "tip").at("0 0 0.1");
		robot.chainGroup("arm", "base", "tip");
		return std::make_shared<const RobotModel>(
			RobotModel::loadFromBuffers("", robot.urdf(), robot.srdf(), "arm", {"base", "flange", "tip"}));
	}();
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
