/*
 * Implements the two typed chains. Each type-erased override forwards to
 * AbstractFunctionBaseComposition. Each typed override wraps its arguments in AnyConstRef and
 * AnyRef and goes back through the AbstractFunctionBase front ends, so typed and untyped calls
 * reach the same chain evaluation. The dimension references return codomainDim and domainDim,
 * which append writes as members are added. The scalar chain also builds its own codomain buffer:
 * an optional reference to a double that the buffer keeps alive.
 */
#include "Source/MotionPlanning/Optimization/AbstractFunctionComposition.h"

#include <functional>
#include <memory>
#include <optional>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

using VectorComposition = AbstractFunctionComposition<Eigen::VectorXd, Eigen::VectorXd>;
using ScalarComposition = AbstractFunctionComposition<Eigen::VectorXd, double>;

VectorComposition::AbstractFunctionComposition()
	: Typed(0, 0)
{}

VectorComposition::~AbstractFunctionComposition() = default;

// These overrides each name the chain's implementation, so that is the one this class provides.
SparseMatrix VectorComposition::differentialSparsityStructure() const
{
	return AbstractFunctionBaseComposition::differentialSparsityStructure();
}

DifferentialType VectorComposition::differentialType() const
{
	return AbstractFunctionBaseComposition::differentialType();
}

bool VectorComposition::valueAndDifferentialDenseImpl(AnyConstRef& x, AnyRef& y, DenseJacobianRef& J) const
{
	return AbstractFunctionBaseComposition::valueAndDifferentialDenseImpl(x, y, J);
}

bool VectorComposition::valueAndDifferentialSparseImpl(AnyConstRef& x, AnyRef& y, SparseJacobianRef& J) const
{
	return AbstractFunctionBaseComposition::valueAndDifferentialSparseImpl(x, y, J);
}

bool VectorComposition::valueImpl(AnyConstRef& x, AnyRef& y) const
{
	return AbstractFunctionBaseComposition::valueImpl(x, y);
}

Any VectorComposition::codomainBufferImpl() const
{
	return AbstractFunctionBaseComposition::codomainBufferImpl();
}

// append writes the chain's dimensions through these references.
int& VectorComposition::codomainDimensionRef()
{
	return codomainDim;
}

int& VectorComposition::domainDimensionRef()
{
	return domainDim;
}

const int& VectorComposition::codomainDimensionRef() const
{
	return codomainDim;
}

const int& VectorComposition::domainDimensionRef() const
{
	return domainDim;
}

// The front end calls the type-erased valueImpl above, and so reaches the chain's evaluation.
bool VectorComposition::valueImpl(DomainArg x, CodomainArg y) const
{
	return AbstractFunctionBase::value(AnyConstRef(x), AnyRef(y));
}

bool VectorComposition::valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const
{
	return AbstractFunctionBase::valueAndDifferential(AnyConstRef(x), AnyRef(y), J);
}

bool VectorComposition::valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const
{
	return AbstractFunctionBase::valueAndDifferential(AnyConstRef(x), AnyRef(y), J);
}

ScalarComposition::AbstractFunctionComposition()
	: Typed(0)
{
	// codomainDim starts at 0 like the domain dimension; append replaces it from each member
	// added.
	codomainDim = 0;
}

ScalarComposition::~AbstractFunctionComposition() = default;

SparseMatrix ScalarComposition::differentialSparsityStructure() const
{
	return AbstractFunctionBaseComposition::differentialSparsityStructure();
}

DifferentialType ScalarComposition::differentialType() const
{
	return AbstractFunctionBaseComposition::differentialType();
}

bool ScalarComposition::valueAndDifferentialDenseImpl(AnyConstRef& x, AnyRef& y, DenseJacobianRef& J) const
{
	return AbstractFunctionBaseComposition::valueAndDifferentialDenseImpl(x, y, J);
}

bool ScalarComposition::valueAndDifferentialSparseImpl(AnyConstRef& x, AnyRef& y, SparseJacobianRef& J) const
{
	return AbstractFunctionBaseComposition::valueAndDifferentialSparseImpl(x, y, J);
}

bool ScalarComposition::valueImpl(AnyConstRef& x, AnyRef& y) const
{
	return AbstractFunctionBaseComposition::valueImpl(x, y);
}

Any ScalarComposition::codomainBufferImpl() const
{
	using OptionalReference = std::optional<std::reference_wrapper<double>>;
	// The double and the reference to it share one allocation, owned by the returned Any.
	struct ReferencedDouble
	{
		double value = 0.0;
		OptionalReference reference;
	};
	// An empty chain yields an empty Any, and that also takes the branch below.
	Any lastBuffer = AbstractFunctionBaseComposition::codomainBufferImpl();
	// Null when the last member's buffer does not hold a double; the result is then an Any holding
	// an empty optional.
	const double* lastValue = lastBuffer.valuePointer<double>();
	if (!lastValue)
	{
		return Any(OptionalReference());
	}
	// The aliasing shared_ptr shares the holder's ownership but points at the optional. The double
	// therefore lives as long as any copy of the returned Any.
	auto holder = std::make_shared<ReferencedDouble>();
	holder->value = *lastValue;
	// The reference is set only after allocation, so it points at the heap copy of the value.
	holder->reference = std::ref(holder->value);
	return Any::fromSharedPtr(std::shared_ptr<OptionalReference>(holder, &holder->reference));
}

int& ScalarComposition::codomainDimensionRef()
{
	return codomainDim;
}

int& ScalarComposition::domainDimensionRef()
{
	return domainDim;
}

const int& ScalarComposition::codomainDimensionRef() const
{
	return codomainDim;
}

const int& ScalarComposition::domainDimensionRef() const
{
	return domainDim;
}

// The caller's double is wrapped in an AnyRef, so the chain's last member writes the result into
// it directly.
bool ScalarComposition::valueDoubleImpl(DomainArg x, double& y) const
{
	return AbstractFunctionBase::value(AnyConstRef(x), AnyRef(y));
}

bool ScalarComposition::valueAndDifferentialDenseDoubleImpl(DomainArg x, double& y, DenseJacobianRef& J) const
{
	return AbstractFunctionBase::valueAndDifferential(AnyConstRef(x), AnyRef(y), J);
}

bool ScalarComposition::valueAndDifferentialSparseDoubleImpl(DomainArg x, double& y, SparseJacobianRef& J) const
{
	return AbstractFunctionBase::valueAndDifferential(AnyConstRef(x), AnyRef(y), J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
