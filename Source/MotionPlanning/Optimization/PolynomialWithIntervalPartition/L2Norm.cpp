/*
 * Computes the squared L2 norm vᵀ·M·v of a Polynomial from its values v and a sparse quadrature
 * matrix M, which is refilled for each input's lengths. It also gives the dense gradient over
 * lengths, then values. The Jacobian pass calls valueImpl first, so M matches x before the value
 * columns use it.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/L2Norm.h"

#include "Source/MotionPlanning/IntegralNormMatrices.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

}  // namespace

L2Norm::L2Norm(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: AbstractFunctionDenseDifferential<Polynomial, double>(static_cast<int>(nIntervals * (nglp * dim + 1)), 1)
	, nIntervals(nIntervals)
	, nglp(nglp)
	, dim(dim)
	, normMatrix(*Matrices::getIntegralNormMatrix(nIntervals, nglp, dim))
{}

L2Norm::~L2Norm() = default;

Any L2Norm::codomainBufferImpl() const
{
	return Any(0.0);
}

bool L2Norm::valueImpl(const Polynomial& x, double& y) const
{
	if (!PolynomialOperators::hasShape(x, nIntervals, nglp, dim))
	{
		return false;
	}
	Matrices::fillIntegralNormMatrix(x.intervalPartition(), nglp, dim, Matrices::SparseMatrixRef(normMatrix));
	y = x.constValues.dot(normMatrix * x.constValues);
	return true;
}

bool L2Norm::valueAndDifferentialDenseImpl(const Polynomial& x, double& y, DenseJacobianRef& J) const
{
	if (J.rows() != 1 || J.cols() != domainDimension() || !valueImpl(x, y))
	{
		return false;
	}
	const auto lengths = static_cast<Eigen::Index>(nIntervals);
	// M is linear in each length: the derivative by h_i is the share of
	// sub-interval i with h_i taken out, which needs no division by h_i.
	const Eigen::VectorXd& weights = x.collocationData()->weights;
	const auto d = static_cast<Eigen::Index>(dim);
	for (Eigen::Index i = 0; i < lengths; ++i)
	{
		const auto segment = *x.intervalSegment(static_cast<std::size_t>(i));
		double share = 0.0;
		for (Eigen::Index o = 0; o < weights.size(); ++o)
		{
			// Point o's dim coordinates start at o·dim in the segment; with dim 2, weights 1 and 1
			// and points (1, 2) and (0, 3), the share is 0.5·(5 + 9) = 7.
			share += 0.5 * weights[o] * segment.segment(o * d, d).squaredNorm();
		}
		J(0, i) = share;
	}
	// 2·M·v is the gradient of vᵀ·M·v over the values when M is symmetric.
	J.rightCols(J.cols() - lengths) = 2.0 * (normMatrix * x.constValues).transpose();
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
