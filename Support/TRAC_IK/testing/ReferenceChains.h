#pragma once

#include <string>

#include <kdl/chain.hpp>
#include <kdl/jntarray.hpp>

namespace TRAC_IK {
namespace testing {

/// A chain with its joint limits, for tests and benchmarks of the solver.
struct ReferenceChain
{
	std::string name;
	KDL::Chain chain;
	KDL::JntArray lower;
	KDL::JntArray upper;

	/// The middle of every joint range: the seed of the benchmark protocol.
	KDL::JntArray midRange() const;
};

/// Franka Emika Panda, panda_link0 to panda_link8 (the flange), from the
/// published joint origins (Craig's modified Denavit-Hartenberg table) and the
/// datasheet's joint limits. Joints are axis-about-origin joints, as a URDF
/// parser makes them.
ReferenceChain panda();

/// Universal Robots UR5e, base to flange (tool0), from the published classic
/// Denavit-Hartenberg table with ±2π limits. Joints are plain z-rotations.
ReferenceChain ur5e();

}  // namespace testing
}  // namespace TRAC_IK
