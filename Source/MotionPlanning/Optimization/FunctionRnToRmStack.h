#pragma once

#include "Host/Core/NotCopyable.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToRm.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Functions of one common domain R^n stacked vertically: the value is the
/// concatenation of the members' values, the Jacobian their Jacobians one above
/// the other (member i owns the rows after those of the members before it). The
/// stack is dense while every member is dense, sparse as soon as one is sparse.
///
/// Evaluation updates the members' counters and timers without a lock, and
/// push_back changes the lists: a stack and its members are used by one thread at a time.
class FunctionRnToRmStack : public AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>, public Utils::NotCopyable
{
public:
	using Member = AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>;

	static FunctionRnToRmStack createEmpty();
	explicit FunctionRnToRmStack(std::unique_ptr<Member> function);
	explicit FunctionRnToRmStack(std::vector<std::unique_ptr<Member>> functions);
	~FunctionRnToRmStack() override;

	bool empty() const { return members.empty(); }
	std::size_t size() const { return members.size(); }

	/// Adds f and takes it over. A function of another domain dimension or of no
	/// codomain is refused silently (and destroyed); the stack itself is refused with
	/// a warning and stays with the handle that was passed in. An empty stack first
	/// takes f's domain dimension, even when it then refuses f.
	template <typename Function, typename = std::enable_if_t<std::is_base_of_v<Member, Function>>>
	FunctionRnToRmStack& push_back(std::unique_ptr<Function>&& f)
	{
		if (f && static_cast<const Member*>(f.get()) == static_cast<const Member*>(this))
		{
			warnSelfInsertion();
			return *this;
		}
		return pushOwned(std::unique_ptr<Member>(std::move(f)));
	}

	/// Adds f without taking it over; f must outlive the stack.
	FunctionRnToRmStack& push_back(const Member& f);

	DifferentialType differentialType() const override;
	SparseMatrix differentialSparsityStructure() const override;

	bool valueImpl(DomainArg x, CodomainArg y) const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override;
	/// J must carry the stack's pattern; each member writes the entries of its own rows.
	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override;

private:
	FunctionRnToRmStack();

	static void warnSelfInsertion();
	FunctionRnToRmStack& pushOwned(std::unique_ptr<Member> f);
	/// Takes f's place in the stack; false when f is refused.
	bool accept(const Member& f);
	bool argumentsFit(Eigen::Index pointSize, Eigen::Index valueSize) const;

	std::vector<std::reference_wrapper<const Member>> members;
	std::vector<std::unique_ptr<Member>> ownedMembers;
	int stackDifferentialType = Dense;
	/// Row starts of one member's block of a sparse Jacobian, rebased to 0; sized when members are added.
	mutable std::vector<int> memberRowStarts;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
