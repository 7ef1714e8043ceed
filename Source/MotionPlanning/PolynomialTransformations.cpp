/*
 * Projects a polynomial's values onto those satisfying the continuity constraints, and resamples a
 * polynomial on a uniformly refined partition. The projection builds the continuity-error matrix C
 * and the integral-norm matrix M, solves one sparse system and subtracts the resulting correction.
 * The in-place form does the work and the copying form wraps it. Refinement evaluates each parent
 * sub-interval's interpolant at its children's nodes.
 */
#include "Source/MotionPlanning/PolynomialTransformations.h"

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/IntegralNormMatrices.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseLU>

#include <optional>
#include <string>

namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators {
namespace {

const char* const logCategory = "Robotics.MotionPlanning.Polynomial.Operators";

using ColumnMajorSparse = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

/// z such that v - z is the projection of the values of p; nothing when the system is singular.
std::optional<Eigen::VectorXd> continuityCorrection(const Polynomial& p, std::uint64_t order)
{
	const SparseMatrix C = getContinuityErrorMatrix(p.intervalPartition(), p.numberOfGLPoints(), p.codomainDimension(), order);
	if (C.rows() == 0)
	{
		// With no constraint rows, the correction is zero and the values stay as they are.
		return Eigen::VectorXd::Zero(p.constValues.size());
	}
	const SparseMatrix M = *getIntegralNormMatrix(p.intervalPartition(), p.numberOfGLPoints(), p.codomainDimension());
	const ColumnMajorSparse MCt = M * C.transpose();
	// A = C M C^T and b = C v. With y = A^-1 b and z = M C^T y, C (v - z) = b - A y = 0, so v - z
	// meets the constraints and is the nearest such vector in the M^-1 norm.
	const ColumnMajorSparse A = C * MCt;
	const Eigen::VectorXd b = C * p.constValues;
	Eigen::SparseLU<ColumnMajorSparse, Eigen::COLAMDOrdering<int>> solver;
	solver.analyzePattern(A);
	solver.factorize(A);
	// A is singular when the constraints are dependent, for instance orders beyond what the nodes
	// can carry. factorize reports this through info().
	if (solver.info() != Eigen::Success)
	{
		if (Log::isAccepted(Log::Error, logCategory))
		{
			Log::log(Log::Error, logCategory,
				"Cannot project the polynomial on the polynomials continuous up to order " + std::to_string(order) + ": " +
					solver.lastErrorMessage());
		}
		return std::nullopt;
	}
	const Eigen::VectorXd y = solver.solve(b);
	return Eigen::VectorXd(MCt * y);
}

}  // namespace

Polynomial projectOnContinuitySubspace(const Polynomial& p, std::uint64_t order)
{
	Polynomial projected(p);
	// The in-place result is dropped: on failure, that call has already logged and left the copy
	// equal to p.
	projectOnContinuitySubspace(projected, order);
	return projected;
}

bool projectOnContinuitySubspace(Polynomial& p, std::uint64_t order)
{
	const std::optional<Eigen::VectorXd> correction = continuityCorrection(p, order);
	if (!correction)
	{
		return false;
	}
	p.values -= *correction;
	return true;
}

Polynomial densifyDomainUniformly(const Polynomial& p, std::uint64_t factor)
{
	if (factor < 2)
	{
		return p;
	}
	const std::size_t nglp = p.numberOfGLPoints();
	const std::size_t dim = p.codomainDimension();
	Polynomial refined(IntervalPartitionXd::densifyUniformly(p.intervalPartition(), factor), nglp, dim);
	const auto collocation = p.collocationData();
	const Eigen::VectorXd& points = collocation->points;
	// Nodes of every child in the canonical coordinate of its parent.
	std::vector<Eigen::VectorXd> childNodes;
	childNodes.reserve(factor);
	double left = -1.0;
	for (std::uint64_t s = 0; s < factor; ++s)
	{
		// For factor 2 the children cover [-1, 0] and [0, 1]. A node x of the first child maps to
		// (x + 1) * 0.5 * 1 - 1.
		const double right = left + 2.0 / static_cast<double>(factor);
		const double width = right - left;
		childNodes.push_back(((points.array() + 1.0) * 0.5 * width + left).matrix());
		left = right;
	}
	Eigen::VectorXd source(static_cast<Eigen::Index>(nglp));
	for (std::size_t i = 0; i < p.intervalPartition().size(); ++i)
	{
		for (std::size_t c = 0; c < dim; ++c)
		{
			source = *p.glPointsAtIntervalOfCoordinate(i, c);
			for (std::uint64_t s = 0; s < factor; ++s)
			{
				// Child s of parent i has index i*factor + s in the refined partition. Each child
				// node is evaluated on the parent's Lagrange interpolant.
				auto target = *refined.glPointsAtIntervalOfCoordinate(i * factor + s, c);
				for (Eigen::Index m = 0; m < target.size(); ++m)
				{
					target[m] = collocation->lagrangePolynomialEvaluation(source, childNodes[s][m]);
				}
			}
		}
	}
	return refined;
}

}  // namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators
