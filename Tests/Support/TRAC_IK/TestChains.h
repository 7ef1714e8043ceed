#pragma once

#include <random>

#include <kdl/frames.hpp>

#include "Support/TRAC_IK/testing/ReferenceChains.h"

namespace TRAC_IK {
namespace testing {

/// Four joints of every kind KDL knows (axis-about-point rotation, scaled and
/// offset axes, prismatic joints) with fixed segments between them.
ReferenceChain mixedChain();

/// The UR5e without its last joint (the flange stays where joint 6 at zero puts
/// it): it cannot spin the tool about its own z axis.
ReferenceChain fiveJointArm();

KDL::JntArray randomConfiguration(const ReferenceChain& robot, std::mt19937_64& random);
KDL::Frame forwardKinematics(const ReferenceChain& robot, const KDL::JntArray& q);
bool withinLimits(const ReferenceChain& robot, const KDL::JntArray& q);

}  // namespace testing
}  // namespace TRAC_IK
