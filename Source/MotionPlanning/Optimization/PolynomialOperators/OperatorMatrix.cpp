/*
 * Shared helpers for the polynomial operators: a shape check of an input polynomial that logs any
 * mismatch, and a copy of a sparse matrix's values into a Jacobian that already holds the same
 * pattern.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"

#include "Host/Core/Log.h"

#include <algorithm>
#include <string>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

bool hasShape(const Polynomial& p, std::uint64_t n, std::uint64_t nglp, std::uint64_t dim)
{
	if (p.intervalPartition().size() == n && p.numberOfGLPoints() == nglp && p.codomainDimension() == dim)
	{
		return true;
	}
	// The message string is built only when errors are accepted by the log.
	if (Log::isAccepted(Log::Error, ""))
	{
		Log::log(Log::Error, "",
			"The operator expects a polynomial of " + std::to_string(n) + " sub-intervals, " + std::to_string(nglp) +
				" points and dimension " + std::to_string(dim) + ", not " + std::to_string(p.intervalPartition().size()) + ", " +
				std::to_string(p.numberOfGLPoints()) + " and " + std::to_string(p.codomainDimension()));
	}
	return false;
}

bool copyCoefficients(const SparseMatrix& M, SparseJacobianRef& J)
{
	// Requiring a compressed J means its outer index array gives contiguous per-row ranges. Equal
	// entry counts alone do not prove equal patterns, so the caller must supply a J built from M's
	// pattern.
	if (J.rows() != M.rows() || J.cols() != M.cols() || J.nonZeros() != M.nonZeros() || !J.isCompressed())
	{
		return false;
	}
	const int* sourceStarts = M.outerIndexPtr();
	const int* targetStarts = J.outerIndexPtr();
	for (Eigen::Index row = 0; row < J.rows(); ++row)
	{
		// Each row's entry count is taken from J; with a matching pattern, M's row holds the same
		// count. For example, a row of 3 entries copies 3 values starting at M's row start.
		const int count = targetStarts[row + 1] - targetStarts[row];
		std::copy_n(M.valuePtr() + sourceStarts[row], count, J.valuePtr() + targetStarts[row]);
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
