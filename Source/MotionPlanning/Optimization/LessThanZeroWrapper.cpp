/*
 * Wraps a two-sided constraint c as g(x) <= 0. c's value and Jacobian are written into part of the
 * output, and the other half is derived from them. applyBounds then turns the value halves into
 * lower - c and c - upper, using c's bounds fetched into mutable buffers on each call. The sparse
 * path needs J laid out in the pattern that differentialSparsityStructure builds.
 */
#include "Source/MotionPlanning/Optimization/LessThanZeroWrapper.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {
namespace {

constexpr double lowerBoundOfInequality = -1e23;

}  // namespace

// The delegated constructor reads *c before the body takes ownership, so c must not be null.
LessThanZeroWrapper::LessThanZeroWrapper(std::unique_ptr<Constraints> c)
	: LessThanZeroWrapper(*c)
{
	ownedConstraints = std::move(c);
}

LessThanZeroWrapper::LessThanZeroWrapper(const Constraints& c)
	: Constraints(c.domainDimension(), 2 * c.codomainDimension())
	, constraints(&c)
	, upperBuffer(c.codomainDimension())
	, lowerBuffer(c.codomainDimension())
	, innerRowStarts(static_cast<std::size_t>(c.codomainDimension()) + 1, 0)
{
	setConstraintKind(LessThanZero);
}

LessThanZeroWrapper::~LessThanZeroWrapper() = default;

bool LessThanZeroWrapper::upperBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const
{
	// A wrapper with zero rows accepts an output of any size; otherwise the size must be 2m.
	if (codomainDimension() != 0 && out.size() != codomainDimension())
	{
		return false;
	}
	out.setZero();
	return true;
}

bool LessThanZeroWrapper::lowerBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const
{
	if (codomainDimension() != 0 && out.size() != codomainDimension())
	{
		return false;
	}
	out.setConstant(lowerBoundOfInequality);
	return true;
}

SparseMatrix LessThanZeroWrapper::differentialSparsityStructure() const
{
	const SparseMatrix inner = constraints->differentialSparsityStructure();
	const int m = innerRows();
	std::vector<Eigen::Triplet<double, int>> entries;
	entries.reserve(2 * static_cast<std::size_t>(inner.nonZeros()));
	for (int half = 0; half < 2; ++half)
	{
		// Rows beyond the inner pattern's own are skipped. Example: inner entries (0,1) and (1,0)
		// with m = 2 give (0,1), (1,0), (2,1), (3,0).
		for (int row = 0; row < std::min<int>(m, inner.outerSize()); ++row)
		{
			for (SparseMatrix::InnerIterator it(inner, row); it; ++it)
			{
				entries.emplace_back(half * m + row, it.col(), it.value());
			}
		}
	}
	SparseMatrix result(codomainDimension(), domainDimension());
	result.setFromTriplets(entries.begin(), entries.end());
	result.makeCompressed();
	return result;
}

DifferentialType LessThanZeroWrapper::differentialType() const
{
	return constraints->differentialType();
}

bool LessThanZeroWrapper::applyBounds(CodomainArg y) const
{
	if (!constraints->lowerBoundsValue(Eigen::Ref<Eigen::VectorXd>(lowerBuffer)) ||
		!constraints->upperBoundsValue(Eigen::Ref<Eigen::VectorXd>(upperBuffer)))
	{
		return false;
	}
	const int m = innerRows();
	for (int i = 0; i < m; ++i)
	{
		// The c - upper half is filled first, while the first half still holds c; swapping the
		// loops would read lower - c. Example: c = 3, lower 1, upper 5 gives -2 and -2, both
		// satisfied.
		y[y.size() - m + i] = y[i] - upperBuffer[i];
	}
	for (int i = 0; i < m; ++i)
	{
		y[i] = lowerBuffer[i] - y[i];
	}
	return true;
}

bool LessThanZeroWrapper::valueImpl(DomainArg x, CodomainArg y) const
{
	const int m = innerRows();
	if (y.size() != 2 * m)
	{
		return false;
	}
	Eigen::Ref<Eigen::VectorXd> innerValue = y.head(m);
	if (!constraints->value(x, innerValue))
	{
		return false;
	}
	return applyBounds(y);
}

bool LessThanZeroWrapper::valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const
{
	const int m = innerRows();
	if (y.size() != 2 * m || J.rows() != 2 * m)
	{
		return false;
	}
	Eigen::Ref<Eigen::VectorXd> innerValue = y.head(m);
	// c's Jacobian lands in the lower half, which is +dc/dx, and the upper half then becomes its
	// negation.
	DenseJacobianRef innerJacobian = J.bottomRows(m);
	if (!constraints->valueAndDifferential(x, innerValue, innerJacobian))
	{
		return false;
	}
	J.topRows(m) = -J.bottomRows(m);
	return applyBounds(y);
}

bool LessThanZeroWrapper::valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const
{
	const int m = innerRows();
	if (y.size() != 2 * m || J.rows() != 2 * m || !J.isCompressed())
	{
		return false;
	}
	const int* rowStarts = J.outerIndexPtr();
	// first is the number of entries in the upper half. The lower half's row starts are rebased so
	// they index from 0.
	const int first = rowStarts[m];
	for (int row = 0; row <= m; ++row)
	{
		innerRowStarts[row] = rowStarts[m + row] - first;
	}
	// Both halves carry the inner pattern, so the lower half has as many entries as the upper one.
	if (first != innerRowStarts[m])
	{
		return false;
	}
	SparseJacobianMap lowerHalf(
		m, J.cols(), innerRowStarts[m], innerRowStarts.data(), J.innerIndexPtr() + first, J.valuePtr() + first);
	SparseJacobianRef innerJacobian(lowerHalf);
	Eigen::Ref<Eigen::VectorXd> innerValue = y.head(m);
	if (!constraints->valueAndDifferential(x, innerValue, innerJacobian))
	{
		return false;
	}
	double* values = J.valuePtr();
	for (int i = 0; i < first; ++i)
	{
		// Entry i of the upper half is taken from entry i of the lower half, which needs both
		// halves to list the same columns in the same order, as differentialSparsityStructure
		// builds them.
		values[i] = -values[first + i];
	}
	return applyBounds(y);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
