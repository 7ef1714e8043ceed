/*
 * Builds one constraint from several by delegating values, Jacobians, pattern and differential
 * type to an inner FunctionRnToRmStack. It also keeps its own list of the accepted members, which
 * the bound queries need. Each push checks for self-insertion, hands the member to the inner
 * stack, records it in memberList only if the inner stack grew, and then copies the inner
 * dimensions. This keeps memberList in the same order and count as the stacked rows, which
 * concatenateBounds relies on.
 */
#include "Source/MotionPlanning/Optimization/ConstraintsStack.h"

#include "Host/Core/Log.h"

#include <variant>

namespace Kestrova::Robotics::MotionPlanning::Optimization {
namespace {

void warnSelfInsertion()
{
	if (Log::isAccepted(Log::Warning, ""))
	{
		Log::log(Log::Warning, "", "Cannot add a composition to itself");
	}
}

}  // namespace

ConstraintsStack::ConstraintsStack()
	: Constraints(0, 0)
	, stack(new FunctionRnToRmStack(FunctionRnToRmStack::createEmpty()))
{}

ConstraintsStack::ConstraintsStack(const std::vector<std::reference_wrapper<const Constraints>>& members)
	: ConstraintsStack()
{
	for (const Constraints& member : members)
	{
		push_back(member);
	}
}

// The inner stack and member list are taken over, leaving the source's inner stack null.
// Dimensions and kind are copied into the new base.
ConstraintsStack::ConstraintsStack(ConstraintsStack&& other)
	: AbstractFunctionBase()
	, Constraints(other.domainDimension(), other.codomainDimension())
	, stack(std::move(other.stack))
	, memberList(std::move(other.memberList))
{
	setConstraintKind(other.constraintKind());
}

ConstraintsStack::~ConstraintsStack() = default;

ConstraintsStack ConstraintsStack::createEmpty()
{
	return ConstraintsStack();
}

bool ConstraintsStack::empty() const
{
	// A moved-from stack has a null inner stack and counts as empty.
	return !stack || stack->empty();
}

void ConstraintsStack::copyDimensionsFromStack()
{
	// These refresh after every push, since the inner stack may have taken a domain dimension or
	// added rows.
	domainDim = stack->domainDimension();
	codomainDim = stack->codomainDimension();
}

ConstraintsStack& ConstraintsStack::push_back(std::unique_ptr<Constraints> c)
{
	if (!c)
	{
		return *this;
	}
	if (isThisStack(*c))
	{
		warnSelfInsertion();
		// The handle points to this very stack, so it is released rather than destroyed.
		// Destroying it would delete the object whose method is running.
		c.release();
		return *this;
	}
	// This reference is used only if the inner stack grew. A refused c is destroyed inside the
	// inner push.
	const Constraints& member = *c;
	const std::size_t membersBefore = stack->size();
	stack->push_back(std::move(c));
	// The inner stack refuses members silently. Only a grown size shows acceptance, which keeps
	// memberList aligned with the stacked rows.
	if (stack->size() > membersBefore)
	{
		memberList.push_back(std::cref(member));
	}
	copyDimensionsFromStack();
	return *this;
}

ConstraintsStack& ConstraintsStack::push_back(const Constraints& c)
{
	if (isThisStack(c))
	{
		warnSelfInsertion();
		return *this;
	}
	const std::size_t membersBefore = stack->size();
	// The upcast selects the inner stack's borrowing push_back, so c stays owned by the caller.
	stack->push_back(static_cast<const FunctionRnToRmStack::Member&>(c));
	if (stack->size() > membersBefore)
	{
		memberList.push_back(std::cref(c));
	}
	copyDimensionsFromStack();
	return *this;
}

template <typename BoundQuery>
bool ConstraintsStack::concatenateBounds(Eigen::Ref<Eigen::VectorXd>& out, BoundQuery query) const
{
	// A wrong-sized out is refused before anything is written. A member that fails later leaves
	// the earlier segments already filled.
	if (out.size() != codomainDimension())
	{
		return false;
	}
	Eigen::Index offset = 0;
	for (const Constraints& member : memberList)
	{
		const int rows = member.codomainDimension();
		// Segments follow push order. For example, members of 2 and 3 rows fill out[0..1], then
		// out[2..4].
		if (!query(member, out.segment(offset, rows)))
		{
			return false;
		}
		offset += rows;
	}
	return true;
}

bool ConstraintsStack::upperBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const
{
	return concatenateBounds(
		out, [](const Constraints& member, Eigen::Ref<Eigen::VectorXd> segment) { return member.upperBoundsValue(segment); });
}

bool ConstraintsStack::lowerBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const
{
	return concatenateBounds(
		out, [](const Constraints& member, Eigen::Ref<Eigen::VectorXd> segment) { return member.lowerBoundsValue(segment); });
}

SparseMatrix ConstraintsStack::differentialSparsityStructure() const
{
	return stack->differentialSparsityStructure();
}

DifferentialType ConstraintsStack::differentialType() const
{
	return stack->differentialType();
}

bool ConstraintsStack::valueImpl(DomainArg x, CodomainArg y) const
{
	return stack->value(x, y);
}

bool ConstraintsStack::valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const
{
	// The variant's index tells the inner stack which Jacobian form to fill: 0 for dense, 1 for
	// sparse.
	return stack->valueAndVariantDifferential(
		AnyConstRef(x), AnyRef(y), std::variant<DenseJacobianRef, SparseJacobianRef>(std::in_place_index<0>, J));
}

bool ConstraintsStack::valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const
{
	return stack->valueAndVariantDifferential(
		AnyConstRef(x), AnyRef(y), std::variant<DenseJacobianRef, SparseJacobianRef>(std::in_place_index<1>, J));
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
