/*
 * Fits a rotation, an optional scale and a translation between two matched point lists by the SVD
 * of their cross-covariance. fitRigidTransformBetween checks the input, centres both sets, rejects
 * sets that lie on a line, and then derives the rotation, scale and translation in that order.
 * fitRigidTransform swaps its arguments into the host's convention and logs a warning whenever the
 * fit is undetermined.
 */
#include "Host/Vision/FitRigidTransform.h"

#include <cmath>

#include <Eigen/LU>
#include <Eigen/SVD>

#include "Host/Core/Log.h"

namespace Kestrova {
namespace Math {
namespace {

const std::string logCategory = "Math::fitRigidTransform";

/// Second singular value of the centred points relative to the first: near 0
/// when all points lie on one line (or coincide).
bool spansAPlane(const Eigen::Matrix3Xd& centred)
{
	// JacobiSVD sorts singular values in descending order. The first test rejects points that all
	// coincide; the second rejects a line, since points along the x axis give s(1) = 0.
	Eigen::JacobiSVD<Eigen::Matrix3Xd> svd(centred);
	const Eigen::Vector3d s = svd.singularValues();
	return s(0) > 1e-12 && s(1) > 1e-9 * s(0);
}

}  // namespace

Eigen::Matrix4d fitRigidTransformBetween(const std::vector<Eigen::Vector3d>& source, const std::vector<Eigen::Vector3d>& target,
	double* residual, bool withScaling, std::string* reason)
{
	// Every rejection goes through here, so residual and reason are set the same way each time;
	// eval makes the lambda return a concrete Matrix4d.
	auto undetermined = [&](const std::string& why) {
		if (residual)
			*residual = -1.0;
		if (reason)
			*reason = why;
		return Eigen::Matrix4d::Identity().eval();
	};
	if (source.size() != target.size())
		return undetermined(
			"the point lists differ in length (" + std::to_string(source.size()) + " and " + std::to_string(target.size()) + ")");
	if (source.size() < 3)
		return undetermined("at least 3 point pairs are needed, got " + std::to_string(source.size()));

	const Eigen::Index n = static_cast<Eigen::Index>(source.size());
	Eigen::Matrix3Xd x(3, n), y(3, n);
	for (Eigen::Index i = 0; i < n; ++i)
	{
		x.col(i) = source[static_cast<size_t>(i)];
		y.col(i) = target[static_cast<size_t>(i)];
	}
	// A NaN or infinity would spread through the means and the SVD.
	if (!x.allFinite() || !y.allFinite())
		return undetermined("the points hold values that are not finite");

	const Eigen::Vector3d cx = x.rowwise().mean();
	const Eigen::Vector3d cy = y.rowwise().mean();
	const Eigen::Matrix3Xd xc = x.colwise() - cx;
	const Eigen::Matrix3Xd yc = y.colwise() - cy;
	if (!spansAPlane(xc) || !spansAPlane(yc))
		return undetermined("the points lie on one line, so the rotation about it is undetermined");

	// With H = Yc·Xcᵀ = U·S·Vᵀ, the rotation that best maps the centred source onto the centred
	// target is U·Vᵀ.
	Eigen::JacobiSVD<Eigen::Matrix3d> svd(yc * xc.transpose(), Eigen::ComputeFullU | Eigen::ComputeFullV);
	Eigen::Vector3d signs(1.0, 1.0, 1.0);
	// A negative determinant means U·Vᵀ is a reflection; flipping the direction of the smallest
	// singular value gives the closest proper rotation.
	if ((svd.matrixU() * svd.matrixV().transpose()).determinant() < 0.0)
		signs(2) = -1.0;
	const Eigen::Matrix3d rotation = svd.matrixU() * signs.asDiagonal() * svd.matrixV().transpose();
	double scale = 1.0;
	if (withScaling)
	{
		const double spread = xc.squaredNorm();
		// The scale is the signed sum of singular values divided by the source spread. For target
		// = 2·source, the singular values sum to twice the spread, so the scale is 2.
		scale = spread > 0.0 ? svd.singularValues().dot(signs) / spread : 1.0;
	}

	Eigen::Matrix4d result = Eigen::Matrix4d::Identity();
	result.topLeftCorner<3, 3>() = scale * rotation;
	// Maps the source centroid exactly onto the target centroid.
	result.topRightCorner<3, 1>() = cy - scale * rotation * cx;
	if (residual)
		*residual =
			std::sqrt(((scale * rotation * x).colwise() + result.topRightCorner<3, 1>() - y).colwise().squaredNorm().mean());
	if (reason)
		reason->clear();
	return result;
}

Eigen::Matrix4d fitRigidTransform(
	const std::vector<Eigen::Vector3d>& a, const std::vector<Eigen::Vector3d>& b, double* residual, bool withScaling)
{
	std::string reason;
	// b is the source and a is the target, so the result maps b onto a.
	Eigen::Matrix4d result = fitRigidTransformBetween(b, a, residual, withScaling, &reason);
	// A non-empty reason is the only sign that the identity came from an undetermined fit.
	if (!reason.empty())
		Log::log(Log::Warning, logCategory, "No rigid transform fitted, the identity is returned: " + reason);
	return result;
}

}  // namespace Math
}  // namespace Kestrova
