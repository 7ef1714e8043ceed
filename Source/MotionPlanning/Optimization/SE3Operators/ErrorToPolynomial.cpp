/*
 * Computes the pose error between each collocation pose of an input pose polynomial and the pose
 * with the same index in a borrowed target. Both evaluation paths go through walk, which pairs
 * points by index and, when given a Jacobian pointer, writes each point's 1 x 6 gradient into its
 * diagonal block. The domain and codomain sizes come from the target at construction, and
 * PointwiseWalk::finished logs any sequence left unconsumed.
 */
#include "Source/MotionPlanning/Optimization/SE3Operators/ErrorToPolynomial.h"

#include "Source/MotionPlanning/Optimization/SE3Operators/PointwiseWalk.h"
#include "Source/MotionPlanning/Optimization/SE3Operators/PoseError.h"

#include <algorithm>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

namespace {

int numberOfPoints(const SE3::PolynomialSE3& target)
{
	// nglp points per sub-interval: e.g. 3 sub-intervals of 4 points give 12 outputs and 6 * 12 =
	// 72 domain coordinates.
	return static_cast<int>(target.coordinates.numberOfGLPoints() * target.coordinates.intervalPartition().size());
}

}  // namespace

ErrorToPolynomial::ErrorToPolynomial(const SE3::PolynomialSE3& target)
	: AbstractFunctionSparseDifferential<SE3::PolynomialSE3, MPolynomial<double>>(
		  6 * numberOfPoints(target), numberOfPoints(target))
	, nglp(target.coordinates.numberOfGLPoints())
	, partition(target.coordinates.intervalPartition())
	, target(target)
{}

ErrorToPolynomial::~ErrorToPolynomial() = default;

SparseMatrix ErrorToPolynomial::differentialSparsityStructure() const
{
	return PointwiseWalk::blockDiagonalPattern(partition.size() * nglp, 1, 6);
}

Any ErrorToPolynomial::codomainBufferImpl() const
{
	return Any(MPolynomial<double>(partition, nglp));
}

bool ErrorToPolynomial::valueImpl(const SE3::PolynomialSE3& x, MPolynomial<double>& y) const
{
	return walk(x, y, nullptr);
}

bool ErrorToPolynomial::valueAndDifferentialSparseImpl(
	const SE3::PolynomialSE3& x, MPolynomial<double>& y, SparseJacobianRef& J) const
{
	return walk(x, y, PointwiseWalk::firstValue(J));
}

bool ErrorToPolynomial::walk(const SE3::PolynomialSE3& x, MPolynomial<double>& y, double* jacobianValues) const
{
	PointwiseWalk::assignPartition(x.coordinates.intervalPartition(), y.intervalPartition());
	const std::size_t outputPoints = static_cast<std::size_t>(y.values.size());
	// The loop stops at the shortest of input, output and target, so mismatched sizes stay in
	// range and are reported by finished afterwards.
	const std::size_t walked = std::min({x.poses.size(), outputPoints, target.poses.size()});
	for (std::size_t k = 0; k < walked; ++k)
	{
		y.values(static_cast<Eigen::Index>(k)) = PoseError::poseError(target.poses[k], x.poses[k]);
		if (jacobianValues)
		{
			// Block k of the pattern holds six consecutive values, so point k's gradient starts at
			// offset 6 * k.
			PoseError::gradientInSecondPose(target.poses[k], x.poses[k], jacobianValues + 6 * k);
		}
	}
	return PointwiseWalk::finished(x.poses.size(), outputPoints, target.poses.size(), walked);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
