#include "Source/MotionPlanning/SE3.h"

#include "Host/Core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace Kestrova::Robotics::MotionPlanning::SE3 {

namespace {

Eigen::Matrix3d skewOfAxis(int axis)
{
	Eigen::Matrix3d s = Eigen::Matrix3d::Zero();
	const int next = (axis + 1) % 3;
	const int previous = (axis + 2) % 3;
	s(next, previous) = -1.0;
	s(previous, next) = 1.0;
	return s;
}

Eigen::Matrix3d skew(const Eigen::Vector3d& w)
{
	return w(0) * S1 + w(1) * S2 + w(2) * S3;
}

/// I + a*[w]x + b*[w]x^2 with the coefficients of the left Jacobian of SO(3).
Eigen::Matrix3d leftJacobian(const Eigen::Vector3d& w, double theta, double smallAngle)
{
	const Eigen::Matrix3d W = skew(w);
	if (theta < smallAngle)
	{
		return Eigen::Matrix3d::Identity() + 0.5 * W;
	}
	const double theta2 = theta * theta;
	return Eigen::Matrix3d::Identity() + ((1.0 - std::cos(theta)) / theta2) * W +
		((theta - std::sin(theta)) / (theta2 * theta)) * W * W;
}

/// Below this sine the rotation axis is read from the symmetric part of R: the
/// skew part, which the usual formula divides by the sine, has vanished into rounding.
constexpr double nearHalfTurnSine = 1e-5;

Eigen::Vector3d axisNearHalfTurn(const Eigen::Matrix3d& R, double c)
{
	// (R + R^T)/2 = c I + (1 - c) a a^T; the largest diagonal entry gives the best-conditioned column.
	const Eigen::Matrix3d aaT = (0.5 * (R + R.transpose()) - c * Eigen::Matrix3d::Identity()) / (1.0 - c);
	Eigen::Index k = 0;
	aaT.diagonal().maxCoeff(&k);
	Eigen::Vector3d axis = aaT.col(k) / std::sqrt(std::max(aaT(k, k), 0.0));
	axis.normalize();
	// The skew part is 2 sin(theta) a: its remaining sign, if any, fixes the orientation of the axis.
	const Eigen::Vector3d skewPart(R(2, 1) - R(1, 2), R(0, 2) - R(2, 0), R(1, 0) - R(0, 1));
	if (axis.dot(skewPart) < 0.0)
	{
		axis = -axis;
	}
	return axis;
}

}  // namespace

const Eigen::Matrix3d S1 = skewOfAxis(0);
const Eigen::Matrix3d S2 = skewOfAxis(1);
const Eigen::Matrix3d S3 = skewOfAxis(2);

bool chart(const Eigen::Isometry3d& pose, Eigen::Ref<Eigen::VectorXd> out, std::optional<MatrixRef> J)
{
	const Eigen::Matrix3d R = pose.linear();
	out.head<3>() = pose.translation();

	double c = ((R(2, 2) + R(1, 1)) + R(0, 0) - 1.0) * 0.5;
	c = std::clamp(c, -1.0, 1.0);
	// The sine comes from the skew part, which is 2 sin(theta) a. Taken as
	// sqrt(1 - c^2) instead, it would lose half its digits near a half turn and
	// scale the rotation vector wrongly there (by some 1e-6 at pi - 1e-5).
	const Eigen::Vector3d skewPart(R(2, 1) - R(1, 2), R(0, 2) - R(2, 0), R(1, 0) - R(0, 1));
	const double s = 0.5 * skewPart.norm();
	const double theta = std::atan2(s, c);

	Eigen::Vector3d w = Eigen::Vector3d::Zero();
	if (theta >= 1e-7)
	{
		if (s < nearHalfTurnSine && c < 0.0)
		{
			w = theta * axisNearHalfTurn(R, c);
		}
		else
		{
			w = ((0.5 * theta) / s) * skewPart;
		}
	}
	out.tail<3>() = w;

	if (J)
	{
		J->setIdentity();
		J->block<3, 3>(3, 3) = leftJacobian(w, theta, 1e-7).inverse();
	}
	return true;
}

bool parametrization(const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Isometry3d& pose, std::optional<MatrixRef> J)
{
	const Eigen::Vector3d w = x.segment<3>(3);
	const double theta = std::sqrt(x(5) * x(5) + (x(3) * x(3) + x(4) * x(4)));
	if (theta >= largestRotationAngle)
	{
		std::ostringstream text;
		text << "Cannot compute Rotation, the rotation is large. theta = " << theta;
		Log::log(Log::Error, "", text.str());
		return false;
	}

	const Eigen::Matrix3d W = skew(w);
	Eigen::Matrix3d R = Eigen::Matrix3d::Identity() + W;
	if (theta > 1e-6)
	{
		R = Eigen::Matrix3d::Identity() + (std::sin(theta) / theta) * W + ((1.0 - std::cos(theta)) / (theta * theta)) * W * W;
	}
	pose.linear() = R;
	pose.translation() = x.head<3>();

	if (J)
	{
		J->setIdentity();
		J->block<3, 3>(3, 3) = leftJacobian(w, theta, 1e-8);
	}
	return true;
}

Eigen::Isometry3d random()
{
	const auto uniformSigned = []() { return 2.0 * static_cast<double>(std::rand()) / 2147483647.0 - 1.0; };
	const double angle = (uniformSigned() + 1.0) * 0.5 * largestRotationAngle;
	Eigen::Matrix<double, 6, 1> v;
	for (int i = 0; i < 6; ++i)
	{
		v(i) = uniformSigned();
	}
	v.tail<3>() = v.tail<3>() / v.tail<3>().norm() * angle;
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	parametrization(v, pose);
	return pose;
}

}  // namespace Kestrova::Robotics::MotionPlanning::SE3
