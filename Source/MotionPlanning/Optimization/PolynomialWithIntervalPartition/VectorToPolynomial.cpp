/*
 * Turns the flat variable vector [lengths; values] into a Polynomial whose partition starts at 0,
 * with an identity Jacobian. It refuses lengths that are too small or not finite. The builders'
 * compose puts it first in every composition, so its length check guards every operator after it.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/VectorToPolynomial.h"

#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"

#include <algorithm>
#include <cmath>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

// Exclusive lower bound on each length: 0.001 itself is refused and 0.0011 accepted.
constexpr double smallestLength = 0.001;

}  // namespace

VectorToPolynomial::VectorToPolynomial(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: FunctionVecToPol(static_cast<int>(nIntervals * (nglp * dim + 1)), nIntervals, nglp, dim)
{}

VectorToPolynomial::~VectorToPolynomial() = default;

SparseMatrix VectorToPolynomial::differentialSparsityStructure() const
{
	SparseMatrix identity(codomainDimension(), domainDimension());
	identity.setIdentity();
	return identity;
}

bool VectorToPolynomial::valueImpl(const Eigen::Ref<const Eigen::VectorXd>& x, Polynomial& y) const
{
	// The output must already have the expected shape, since it is filled in place.
	if (x.size() != domainDimension() || !PolynomialOperators::hasShape(y, nIntervals, nglp, dim))
	{
		return false;
	}
	const auto lengthCount = static_cast<Eigen::Index>(nIntervals);
	const auto lengths = x.head(lengthCount);
	// A NaN or infinite length would spread through every scaling of the
	// operators behind this one without any sign of it, so it is refused too.
	const bool usable = std::all_of(
		lengths.begin(), lengths.end(), [](double length) { return std::isfinite(length) && length > smallestLength; });
	if (!usable)
	{
		logError("Cannot have too small interval lenghts");
		return false;
	}
	// The partition is rebuilt from 0 on each call, so any earlier start of y is discarded.
	y.intervalPartition() = IntervalPartitionXd(0.0, Eigen::VectorXd(lengths));
	y.values = x.tail(x.size() - lengthCount);
	return true;
}

bool VectorToPolynomial::valueAndDifferentialSparseImpl(
	const Eigen::Ref<const Eigen::VectorXd>& x, Polynomial& y, SparseJacobianRef& J) const
{
	// J is checked before valueImpl, so a wrong J leaves y unchanged.
	if (J.nonZeros() != domainDimension() || !J.isCompressed() || !valueImpl(x, y))
	{
		return false;
	}
	// Identity Jacobian, so each stored entry is 1.
	std::fill_n(J.valuePtr(), J.nonZeros(), 1.0);
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
