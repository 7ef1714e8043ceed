#pragma once

#include "Source/MotionPlanning/Optimization/Constraints.h"
#include "Source/MotionPlanning/Optimization/FunctionRnToRmStack.h"

#include <functional>
#include <memory>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Several constraints evaluated as one: their rows stacked in push order and
/// their bounds concatenated. Members pushed as std::unique_ptr are owned, the
/// others borrowed (they must outlive the stack and stay in place). A member of
/// another domain dimension, or without rows, is refused silently; the
/// unchanged codomain dimension is the only sign of it.
///
/// Threads: as Constraints; the members' counters and timers change with every
/// evaluation of the stack.
class ConstraintsStack : public Constraints
{
public:
	using Constraints::lowerBoundsValue;
	using Constraints::upperBoundsValue;

	ConstraintsStack();
	explicit ConstraintsStack(const std::vector<std::reference_wrapper<const Constraints>>& members);
	/// The moved-from stack may only be destroyed.
	ConstraintsStack(ConstraintsStack&& other);
	~ConstraintsStack() override;

	static ConstraintsStack createEmpty();

	/// Takes c over. The stack itself is refused with a warning and left alive
	/// (the handle is released, not destroyed).
	ConstraintsStack& push_back(std::unique_ptr<Constraints> c);
	/// Refers to c, which must outlive the stack.
	ConstraintsStack& push_back(const Constraints& c);

	std::vector<std::reference_wrapper<const Constraints>> constraints() const { return memberList; }
	bool empty() const;

	bool upperBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const override;
	bool lowerBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const override;

	SparseMatrix differentialSparsityStructure() const override;
	DifferentialType differentialType() const override;
	bool valueImpl(DomainArg x, CodomainArg y) const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override;
	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override;

private:
	bool isThisStack(const Constraints& c) const { return &c == static_cast<const Constraints*>(this); }
	void copyDimensionsFromStack();
	template <typename BoundQuery>
	bool concatenateBounds(Eigen::Ref<Eigen::VectorXd>& out, BoundQuery query) const;

	std::unique_ptr<FunctionRnToRmStack> stack;
	std::vector<std::reference_wrapper<const Constraints>> memberList;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
