#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Model/RobotModel.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// Models loaded once per test program and shared, as the robot factory does.
/// Panda arm with hand: flange "panda_link8", effector "panda_hand_tcp", nine tree
/// joints of which seven are in the arm's chain, a non-identity nominal
/// flange_T_effector.
std::shared_ptr<const RobotModel> pandaHandModel();
std::shared_ptr<const RobotModel> pandaArmModel();
/// The three-link custom arm without flange (two joints: revolute, prismatic).
std::shared_ptr<const RobotModel> customModelWithoutFlange();

/// A pose with a rotation about a skew axis and a translation (mm).
Eigen::Isometry3d skewPose(double angle, const Eigen::Vector3d& translation);

/// True when both poses agree within the tolerances (mm, rad).
::testing::AssertionResult posesNear(
	const Eigen::Isometry3d& expected, const Eigen::Isometry3d& actual, double millimetres = 1e-6, double radians = 1e-9);

/// Joints of the Panda with hand away from every singularity, fingers open by 20 mm each.
Eigen::VectorXd pandaHandPose();

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
