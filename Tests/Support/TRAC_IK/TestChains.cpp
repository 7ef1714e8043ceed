/*
 * Builds the kinematic chains the TRAC_IK tests solve against, and helpers that draw a random
 * configuration within a chain's limits, compute its end pose with KDL's recursive forward solver,
 * and check a configuration against the limits. Each ReferenceChain pairs a KDL::Chain with one
 * lower and one upper bound per movable joint.
 */
#include "Tests/Support/TRAC_IK/TestChains.h"

#include <kdl/chainfksolverpos_recursive.hpp>

namespace TRAC_IK {
namespace testing {

ReferenceChain mixedChain()
{
	ReferenceChain robot;
	robot.name = "Mixed";
	KDL::Chain& chain = robot.chain;
	chain.addSegment(
		KDL::Segment("a", KDL::Joint("tilt", KDL::Vector(0.1, 0.0, 0.2), KDL::Vector(0.0, 0.6, 0.8), KDL::Joint::RotAxis),
			KDL::Frame(KDL::Rotation::RPY(0.1, 0.2, 0.3), KDL::Vector(0.1, 0.05, 0.3))));
	// KDL places a joint at scale·q + offset, so with scale 0.5 and offset 0.1 this slide's limits
	// of -0.2 and 0.3 move it from 0.0 to 0.25 along x.
	chain.addSegment(KDL::Segment("b",
		KDL::Joint("slide", KDL::Vector(0.0, 0.0, 0.1), KDL::Vector(1.0, 0.0, 0.0), KDL::Joint::TransAxis, 0.5, 0.1),
		KDL::Frame(KDL::Vector(0.0, 0.2, 0.0))));
	chain.addSegment(KDL::Segment(
		"c", KDL::Joint("fixed", KDL::Joint::None), KDL::Frame(KDL::Rotation::RotY(0.4), KDL::Vector(0.0, 0.0, 0.25))));
	// With scale 2.0 and offset 0.3, q = 0.1 turns the roll joint 0.5 rad about x.
	chain.addSegment(KDL::Segment("d", KDL::Joint("roll", KDL::Joint::RotX, 2.0, 0.3), KDL::Frame(KDL::Vector(0.2, 0.0, 0.0))));
	chain.addSegment(KDL::Segment("e", KDL::Joint("lift", KDL::Joint::TransZ), KDL::Frame(KDL::Vector(0.0, 0.1, 0.0))));
	chain.addSegment(KDL::Segment("f", KDL::Joint("pitch", KDL::Joint::RotY), KDL::Frame(KDL::Vector(0.0, 0.0, 0.15))));
	// There are five bounds because segment c's joint is None, so only tilt, slide, roll, lift and
	// pitch count, in chain order.
	robot.lower = KDL::JntArray(5);
	robot.upper = KDL::JntArray(5);
	const double lower[] = {-2.0, -0.2, -2.0, -0.1, -2.0};
	const double upper[] = {2.0, 0.3, 2.0, 0.2, 2.0};
	for (unsigned int i = 0; i < 5; ++i)
	{
		robot.lower(i) = lower[i];
		robot.upper(i) = upper[i];
	}
	return robot;
}

ReferenceChain fiveJointArm()
{
	const ReferenceChain arm = ur5e();
	ReferenceChain robot;
	robot.name = "FiveJointArm";
	for (unsigned int i = 0; i < 5; ++i)
		robot.chain.addSegment(arm.chain.getSegment(i));
	// The sixth segment's joint is frozen at zero: its pose at 0.0 becomes the fixed frame of a
	// jointless tool0 segment.
	robot.chain.addSegment(KDL::Segment("tool0", KDL::Joint("fixed", KDL::Joint::None), arm.chain.getSegment(5).pose(0.0)));
	robot.lower = KDL::JntArray(5);
	robot.upper = KDL::JntArray(5);
	for (unsigned int i = 0; i < 5; ++i)
	{
		robot.lower(i) = arm.lower(i);
		robot.upper(i) = arm.upper(i);
	}
	return robot;
}

KDL::JntArray randomConfiguration(const ReferenceChain& robot, std::mt19937_64& random)
{
	// The array is sized from the lower bounds, with one uniform draw per joint between its two
	// limits.
	KDL::JntArray q(robot.lower.rows());
	for (unsigned int i = 0; i < q.rows(); ++i)
		q(i) = std::uniform_real_distribution<double>(robot.lower(i), robot.upper(i))(random);
	return q;
}

KDL::Frame forwardKinematics(const ReferenceChain& robot, const KDL::JntArray& q)
{
	// The solver works on the chain it is given, so a local copy lives as long as the solver does.
	KDL::Chain copy = robot.chain;
	KDL::ChainFkSolverPos_recursive solver(copy);
	KDL::Frame frame;
	solver.JntToCart(q, frame);
	return frame;
}

bool withinLimits(const ReferenceChain& robot, const KDL::JntArray& q)
{
	for (unsigned int i = 0; i < q.rows(); ++i)
	{
		// The range test is negated so that a NaN entry, whose comparisons are all false, fails.
		if (!(q(i) >= robot.lower(i) && q(i) <= robot.upper(i)))
			return false;
	}
	// An array shorter than the limits passes the loop but is rejected here.
	return q.rows() == robot.lower.rows();
}

}  // namespace testing
}  // namespace TRAC_IK
