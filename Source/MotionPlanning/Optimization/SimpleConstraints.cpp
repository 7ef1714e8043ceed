/*
 * Pairs one vector function with lower and upper bound vectors and forwards every evaluation to
 * that function. The constructors choose, for the function and for the bounds separately, whether
 * to own the object or point at a borrowed one. Afterwards all reads go through the function and
 * bound pointers, so owned and borrowed cases share one code path. The move constructor re-aims
 * those pointers at its own members whenever the source owned the object.
 */
#include "Source/MotionPlanning/Optimization/SimpleConstraints.h"

#include <algorithm>

namespace Kestrova::Robotics::MotionPlanning::Optimization {
namespace {

bool copyBounds(const std::vector<double>& bounds, int codomainDimension, Eigen::Ref<Eigen::VectorXd>& out)
{
	// Fails when the output size differs from the codomain or when the bound vector is too short.
	// A longer vector is accepted and only its first out.size() entries are copied; for example, a
	// codomain of 3 with 4 bounds copies 3.
	if (out.size() != codomainDimension || static_cast<Eigen::Index>(bounds.size()) < out.size())
	{
		return false;
	}
	std::copy_n(bounds.begin(), out.size(), out.data());
	return true;
}

}  // namespace

// The base is built from f before ownedFunction takes it, because bases are initialised before
// members. The owned vectors are declared before the pointers, so the pointers aim at
// already-filled members.
SimpleConstraints::SimpleConstraints(std::unique_ptr<Function> f, std::vector<double>&& lower, std::vector<double>&& upper)
	: Constraints(f->domainDimension(), f->codomainDimension())
	, ownedLowerBounds(std::move(lower))
	, ownedUpperBounds(std::move(upper))
	, upperBounds(&ownedUpperBounds)
	, lowerBounds(&ownedLowerBounds)
	, ownedFunction(std::move(f))
	, function(ownedFunction.get())
{}

// The bounds stay in the caller's vectors and are read afresh at every query.
SimpleConstraints::SimpleConstraints(
	std::unique_ptr<Function> f, const std::vector<double>& lower, const std::vector<double>& upper)
	: Constraints(f->domainDimension(), f->codomainDimension())
	, upperBounds(&upper)
	, lowerBounds(&lower)
	, ownedFunction(std::move(f))
	, function(ownedFunction.get())
{}

// Nothing is owned here: ownedFunction stays empty and all three pointers refer to caller objects.
SimpleConstraints::SimpleConstraints(const Function& f, const std::vector<double>& lower, const std::vector<double>& upper)
	: Constraints(f.domainDimension(), f.codomainDimension())
	, upperBounds(&upper)
	, lowerBounds(&lower)
	, function(&f)
{}

// Owned bounds with a borrowed function; the function must outlive the constraint.
SimpleConstraints::SimpleConstraints(const Function& f, std::vector<double>&& lower, std::vector<double>&& upper)
	: Constraints(f.domainDimension(), f.codomainDimension())
	, ownedLowerBounds(std::move(lower))
	, ownedUpperBounds(std::move(upper))
	, upperBounds(&ownedUpperBounds)
	, lowerBounds(&ownedLowerBounds)
	, function(&f)
{}

// Ownership is told by pointer identity rather than by emptiness, so that a
// constraint without rows (its owned bounds empty) does not keep pointing into
// the source once that is gone.
SimpleConstraints::SimpleConstraints(SimpleConstraints&& other)
	: AbstractFunctionBase()
	, Constraints(other.domainDimension(), other.codomainDimension())
	, ownedLowerBounds(std::move(other.ownedLowerBounds))
	, ownedUpperBounds(std::move(other.ownedUpperBounds))
	, upperBounds(other.upperBounds == &other.ownedUpperBounds ? &ownedUpperBounds : other.upperBounds)
	, lowerBounds(other.lowerBounds == &other.ownedLowerBounds ? &ownedLowerBounds : other.lowerBounds)
	, ownedFunction(std::move(other.ownedFunction))
	, function(ownedFunction ? ownedFunction.get() : other.function)
{}

SimpleConstraints::~SimpleConstraints() = default;

bool SimpleConstraints::upperBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const
{
	// Each query copies from whatever the pointer refers to, owned or borrowed.
	return copyBounds(*upperBounds, codomainDimension(), out);
}

bool SimpleConstraints::lowerBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const
{
	return copyBounds(*lowerBounds, codomainDimension(), out);
}

SparseMatrix SimpleConstraints::differentialSparsityStructure() const
{
	// The sparsity pattern and differential type are the wrapped function's, unchanged.
	return function->differentialSparsityStructure();
}

DifferentialType SimpleConstraints::differentialType() const
{
	return function->differentialType();
}

bool SimpleConstraints::valueImpl(DomainArg x, CodomainArg y) const
{
	// Evaluation goes through the wrapped function's public value and valueAndDifferential rather
	// than its Impl methods.
	return function->value(x, y);
}

bool SimpleConstraints::valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const
{
	return function->valueAndDifferential(x, y, J);
}

bool SimpleConstraints::valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const
{
	return function->valueAndDifferential(x, y, J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
