#include "Support/TRAC_IK/PreparedChain.h"

#include <cmath>
#include <stdexcept>

#include <Eigen/Geometry>
#include <kdl/chain.hpp>

namespace TRAC_IK {
namespace {

// Joint values at which a prepared segment is compared with KDL's own pose.
constexpr double checkValues[] = {0.7, -1.3};
constexpr double checkTolerance = 1e-9;

Eigen::Vector3d toEigen(const KDL::Vector& v)
{
	return Eigen::Vector3d(v.x(), v.y(), v.z());
}

ChainFrame toFrame(const KDL::Frame& kdl)
{
	ChainFrame frame;
	for (unsigned int row = 0; row < 3; ++row)
	{
		for (unsigned int column = 0; column < 3; ++column)
			frame.rotation(row, column) = kdl.M(row, column);
		frame.translation(row) = kdl.p(row);
	}
	return frame;
}

ChainFrame inverse(const ChainFrame& frame)
{
	ChainFrame inverted;
	inverted.rotation = frame.rotation.transpose();
	inverted.translation = -(inverted.rotation * frame.translation);
	return inverted;
}

ChainFrame product(ChainFrame a, const ChainFrame& b)
{
	a.compose(b);
	return a;
}

/// The frame whose origin lies on the joint's axis and whose z axis is that axis.
ChainFrame axisFrameOf(const KDL::Joint& joint)
{
	const Eigen::Vector3d axis = toEigen(joint.JointAxis()).normalized();
	const Eigen::Vector3d helper = std::abs(axis.x()) < 0.9 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitY();
	const Eigen::Vector3d xAxis = helper.cross(axis).normalized();
	ChainFrame frame;
	frame.rotation.col(0) = xAxis;
	frame.rotation.col(1) = axis.cross(xAxis);
	frame.rotation.col(2) = axis;
	frame.translation = toEigen(joint.JointOrigin());
	return frame;
}

/// Throws unless before · motion · after gives KDL's own pose of the segment.
void checkAgainstKdl(const KDL::Segment& segment, const PreparedSegment& prepared, const PreparedJoint& joint)
{
	for (double value : checkValues)
	{
		ChainFrame moved = prepared.before;
		joint.move(moved, value);
		moved.compose(prepared.after);
		const ChainFrame expected = toFrame(segment.pose(value));
		const double difference = (moved.rotation - expected.rotation).cwiseAbs().maxCoeff() +
			(moved.translation - expected.translation).cwiseAbs().maxCoeff();
		if (!(difference < checkTolerance))
			throw std::runtime_error("The segment " + segment.getName() + " of joint " + segment.getJoint().getName() +
				" does not move about or along a fixed axis; its chain cannot be prepared");
	}
}

}  // namespace

void ChainFrame::compose(const ChainFrame& next)
{
	// Written out: small fixed-size products kept in registers.
	const Eigen::Matrix3d& r = rotation;
	const Eigen::Matrix3d& n = next.rotation;
	const Eigen::Vector3d& t = next.translation;
	for (int row = 0; row < 3; ++row)
		translation(row) += r(row, 0) * t(0) + r(row, 1) * t(1) + r(row, 2) * t(2);
	Eigen::Matrix3d product;
	for (int column = 0; column < 3; ++column)
	{
		for (int row = 0; row < 3; ++row)
			product(row, column) = r(row, 0) * n(0, column) + r(row, 1) * n(1, column) + r(row, 2) * n(2, column);
	}
	rotation = product;
}

void PreparedJoint::move(ChainFrame& frame, double value) const
{
	const double motion = scale * value;
	if (revolute)
	{
		// frame · Rz(motion): only the x and y columns turn.
		const double c = std::cos(motion);
		const double s = std::sin(motion);
		for (int row = 0; row < 3; ++row)
		{
			const double x = frame.rotation(row, 0);
			const double y = frame.rotation(row, 1);
			frame.rotation(row, 0) = c * x + s * y;
			frame.rotation(row, 1) = c * y - s * x;
		}
	}
	else
	{
		for (int row = 0; row < 3; ++row)
			frame.translation(row) += motion * frame.rotation(row, 2);
	}
}

PreparedChain prepareChain(const KDL::Chain& chain)
{
	PreparedChain prepared;
	ChainFrame sinceLastJoint;
	for (const KDL::Segment& kdlSegment : chain.segments)
	{
		// A copy, because KDL caches the last pose inside the joint.
		const KDL::Joint kdlJoint = kdlSegment.getJoint();
		const ChainFrame atZero = toFrame(kdlSegment.pose(0.0));
		PreparedSegment segment;
		if (kdlJoint.getType() == KDL::Joint::Fixed)
		{
			segment.after = atZero;
			prepared.segments.push_back(segment);
			sinceLastJoint.compose(atZero);
			continue;
		}

		PreparedJoint joint;
		const int type = kdlJoint.getType();
		joint.revolute =
			type == KDL::Joint::RotAxis || type == KDL::Joint::RotX || type == KDL::Joint::RotY || type == KDL::Joint::RotZ;
		const ChainFrame axisFrame = axisFrameOf(kdlJoint);
		// KDL offers no getter for the scale; the unit twist reveals it. A joint
		// offset needs no handling: the segment's pose at zero already includes it.
		const KDL::Twist unitTwist = kdlJoint.twist(1.0);
		joint.scale = axisFrame.rotation.col(2).dot(toEigen(joint.revolute ? unitTwist.rot : unitTwist.vel));
		segment.before = axisFrame;
		segment.after = product(inverse(axisFrame), atZero);
		checkAgainstKdl(kdlSegment, segment, joint);

		joint.before = product(sinceLastJoint, axisFrame);
		sinceLastJoint = segment.after;
		segment.joint = static_cast<int>(prepared.joints.size());
		prepared.joints.push_back(joint);
		prepared.jointNames.push_back(kdlJoint.getName());
		prepared.segments.push_back(segment);
	}
	prepared.afterLastJoint = sinceLastJoint;
	return prepared;
}

}  // namespace TRAC_IK
