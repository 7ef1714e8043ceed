/*
 * Applies SE3::chart to each cached pose of a pose polynomial, writing six chart coordinates per
 * collocation point into a Polynomial that takes the input's partition. Both evaluation paths
 * share walk; given a Jacobian pointer, it writes each point's 6 x 6 chart derivative into that
 * point's diagonal block. The mutable work matrix is the scratch space for those derivatives
 * between the chart call and the copy.
 */
#include "Source/MotionPlanning/Optimization/SE3Operators/PolynomialChart.h"

#include "Source/MotionPlanning/Optimization/SE3Operators/PointwiseWalk.h"
#include "Source/MotionPlanning/SE3.h"

#include <algorithm>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

namespace {

int pointDimension(std::uint64_t numberOfIntervals, std::uint64_t nglp)
{
	// Six coordinates per point: e.g. 2 sub-intervals of 5 points give 60 domain and 60 codomain
	// dimensions.
	return static_cast<int>(6 * numberOfIntervals * nglp);
}

}  // namespace

PolynomialChart::PolynomialChart(std::uint64_t numberOfIntervals, std::uint64_t nglp)
	: AbstractFunctionSparseDifferential<SE3::PolynomialSE3, Polynomial>(
		  pointDimension(numberOfIntervals, nglp), pointDimension(numberOfIntervals, nglp))
	, nglp(nglp)
	, numberOfIntervals(numberOfIntervals)
	, work(Eigen::MatrixXd::Zero(6, 6))
{}

PolynomialChart::~PolynomialChart() = default;

SparseMatrix PolynomialChart::differentialSparsityStructure() const
{
	return PointwiseWalk::blockDiagonalPattern(numberOfIntervals * nglp, 6, 6);
}

Any PolynomialChart::codomainBufferImpl() const
{
	// The buffer fixes only the shape: numberOfIntervals sub-intervals, nglp points and six
	// coordinates each.
	return Any(Polynomial::random(numberOfIntervals, nglp, 6));
}

bool PolynomialChart::valueImpl(const SE3::PolynomialSE3& x, Polynomial& y) const
{
	return walk(x, y, nullptr);
}

bool PolynomialChart::valueAndDifferentialSparseImpl(const SE3::PolynomialSE3& x, Polynomial& y, SparseJacobianRef& J) const
{
	return walk(x, y, PointwiseWalk::firstValue(J));
}

bool PolynomialChart::walk(const SE3::PolynomialSE3& x, Polynomial& y, double* jacobianValues) const
{
	PointwiseWalk::assignPartition(x.coordinates.intervalPartition(), y.intervalPartition());
	// y stores six values per point, so dividing by 6 counts points rather than scalars.
	const std::size_t outputPoints = static_cast<std::size_t>(y.values.size()) / 6;
	// Stopping at the shorter side keeps both indices in range; finished reports any difference.
	const std::size_t walked = std::min(x.poses.size(), outputPoints);
	for (std::size_t k = 0; k < walked; ++k)
	{
		Eigen::Ref<Eigen::VectorXd> out = y.values.segment(static_cast<Eigen::Index>(6 * k), 6);
		if (!jacobianValues)
		{
			SE3::chart(x.poses[k], out);
			continue;
		}
		SE3::chart(x.poses[k], out, SE3::MatrixRef(work));
		// Copied row by row into the 36 stored values of block k, which follow the pattern order
		// starting at 36 * k.
		Eigen::Map<Eigen::Matrix<double, 6, 6, Eigen::RowMajor>>(jacobianValues + 36 * k) = work;
	}
	return PointwiseWalk::finished(x.poses.size(), outputPoints, walked);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
