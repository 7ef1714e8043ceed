/*
 * Maps a 6-dimensional polynomial of chart coordinates to poses, point by point, through
 * SE3::parametrization. Both the value and the differential entry points share walk, and a null
 * Jacobian pointer selects the value-only form. Each point's 6 x 6 Jacobian block goes through the
 * work matrix into the sparse value array at offset 36k. The output's partition is copied from the
 * input before any point is visited.
 */
#include "Source/MotionPlanning/Optimization/SE3Operators/PolynomialParametrization.h"

#include "Source/MotionPlanning/Optimization/SE3Operators/PointwiseWalk.h"
#include "Source/MotionPlanning/SE3.h"

#include <algorithm>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

namespace {

int pointDimension(std::uint64_t numberOfIntervals, std::uint64_t nglp)
{
	// Six coordinates per collocation point; for example, 2 intervals of 5 points give 60.
	return static_cast<int>(6 * numberOfIntervals * nglp);
}

}  // namespace

PolynomialParametrization::PolynomialParametrization(std::uint64_t numberOfIntervals, std::uint64_t nglp)
	: AbstractFunctionSparseDifferential<Polynomial, SE3::PolynomialSE3>(
		  pointDimension(numberOfIntervals, nglp), pointDimension(numberOfIntervals, nglp))
	, nglp(nglp)
	, numberOfIntervals(numberOfIntervals)
	, work(Eigen::MatrixXd::Zero(6, 6))
{}

PolynomialParametrization::~PolynomialParametrization() = default;

SparseMatrix PolynomialParametrization::differentialSparsityStructure() const
{
	return PointwiseWalk::blockDiagonalPattern(numberOfIntervals * nglp, 6, 6);
}

Any PolynomialParametrization::codomainBufferImpl() const
{
	return Any(SE3::PolynomialSE3(numberOfIntervals, nglp));
}

bool PolynomialParametrization::valueImpl(const Polynomial& x, SE3::PolynomialSE3& y) const
{
	return walk(x, y, nullptr);
}

bool PolynomialParametrization::valueAndDifferentialSparseImpl(
	const Polynomial& x, SE3::PolynomialSE3& y, SparseJacobianRef& J) const
{
	return walk(x, y, PointwiseWalk::firstValue(J));
}

bool PolynomialParametrization::walk(const Polynomial& x, SE3::PolynomialSE3& y, double* jacobianValues) const
{
	y.posesModified = true;
	PointwiseWalk::assignPartition(x.intervalPartition(), y.coordinates.intervalPartition());
	// An input whose dimension is not 6 walks no points, and finished then judges the result from
	// the point counts with zero walked.
	const std::size_t inputPoints = x.codomainDimension() == 6 ? x.numberOfPoints() : 0;
	const std::size_t walked = std::min(inputPoints, y.poses.size());
	bool everyPointParametrized = true;
	for (std::size_t k = 0; k < walked; ++k)
	{
		// Point k occupies entries 6k to 6k+5 of the flat value array.
		const Eigen::Ref<const Eigen::VectorXd> in = x.constValues.segment(static_cast<Eigen::Index>(6 * k), 6);
		if (!jacobianValues)
		{
			everyPointParametrized = SE3::parametrization(in, y.poses[k]) && everyPointParametrized;
			continue;
		}
		// The call stands before && so that every point is still visited after a refused rotation.
		everyPointParametrized = SE3::parametrization(in, y.poses[k], SE3::MatrixRef(work)) && everyPointParametrized;
		// The row-major map writes the block row by row as 36 consecutive values; block 2 starts
		// at entry 72.
		Eigen::Map<Eigen::Matrix<double, 6, 6, Eigen::RowMajor>>(jacobianValues + 36 * k) = work;
	}
	return PointwiseWalk::finished(x.numberOfPoints(), y.poses.size(), walked) && everyPointParametrized;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
