#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>

namespace KDL {
class Chain;
}

namespace TRAC_IK {

/// A rigid transform as a rotation and a translation.
struct ChainFrame
{
	Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
	Eigen::Vector3d translation = Eigen::Vector3d::Zero();

	/// this = this · next.
	void compose(const ChainFrame& next);
};

/// One movable joint reduced to a turn about (or a shift along) the z axis of a
/// constant frame.
struct PreparedJoint
{
	/// The constant frame from the previous joint's moved frame (or the base) to
	/// this joint's axis frame, whose z axis is the joint axis.
	ChainFrame before;
	bool revolute = true;
	/// Geometric motion per unit of joint value.
	double scale = 1.0;

	/// frame = frame · (the joint's motion at value), for frame on the joint's axis frame.
	void move(ChainFrame& frame, double value) const;
};

/// One segment of the chain, for the pose at the end of every segment: the
/// constant frame before the motion, the motion, the constant frame after it.
struct PreparedSegment
{
	/// The segment's start to its joint's axis frame; the identity for a fixed segment.
	ChainFrame before;
	/// Index into PreparedChain::joints; -1 for a fixed segment.
	int joint = -1;
	ChainFrame after;
};

/// A serial KDL chain reduced once so that its poses and Jacobians need none of
/// KDL's segment objects (KDL caches joint poses inside them, which makes sharing
/// one chain between threads unsafe): every joint turns about or shifts along the
/// z axis of a constant frame, and the constant frames between joints, fixed
/// segments included, are multiplied together beforehand.
struct PreparedChain
{
	/// The movable joints, base first.
	std::vector<PreparedJoint> joints;
	/// KDL's name of each movable joint, in the order of joints.
	std::vector<std::string> jointNames;
	/// Every segment of the chain, base first, for poses segment by segment.
	std::vector<PreparedSegment> segments;
	/// The constant frame from the last joint's moved frame (or the base) to the tip.
	ChainFrame afterLastJoint;
};

/// Throws std::runtime_error for a segment that does not move about or along a
/// fixed axis (KDL's joint kinds all do).
PreparedChain prepareChain(const KDL::Chain& chain);

}  // namespace TRAC_IK
