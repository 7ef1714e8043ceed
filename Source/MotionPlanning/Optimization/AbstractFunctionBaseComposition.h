#pragma once

#include "Host/Core/NotCopyable.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionBase.h"
#include "Source/MotionPlanning/Optimization/MixedMatrix.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// The chain f(x) = f[n-1](... f[1](f[0](x)) ...) of functions of any types: the
/// members run in the order they were added, each member's output is the next
/// one's input, and the Jacobian is J[n-1] x ... x J[0] over dense or sparse
/// member Jacobians. Intermediate values, member Jacobians and partial products
/// are made once, when members are added, and rewritten by each evaluation, so
/// a member must not change its dimensions, differential type or pattern after
/// it is added.
///
/// Evaluation writes these buffers from const operations: a chain, with its
/// members, is evaluated by one thread at a time.
class AbstractFunctionBaseComposition : virtual public AbstractFunctionBase, public Utils::NotCopyable
{
public:
	~AbstractFunctionBaseComposition() override;

	/// Appends f and takes it over. The chain itself is refused with a warning and
	/// stays with the handle that was passed in.
	template <typename Function, typename = std::enable_if_t<std::is_base_of_v<AbstractFunctionBase, Function>>>
	AbstractFunctionBaseComposition& push_back(std::unique_ptr<Function>&& f)
	{
		if (f && isThisChain(*f))
		{
			warnSelfInsertion();
			return *this;
		}
		return pushOwned(std::unique_ptr<AbstractFunctionBase>(std::move(f)));
	}

	/// Appends f without taking it over; f must outlive the chain.
	AbstractFunctionBaseComposition& push_back(const AbstractFunctionBase& f);

	std::size_t size() const { return functions.size(); }
	bool empty() const { return functions.empty(); }

	bool valueImpl(AnyConstRef& x, AnyRef& y) const override;
	bool valueAndDifferentialDenseImpl(AnyConstRef& x, AnyRef& y, DenseJacobianRef& J) const override;
	bool valueAndDifferentialSparseImpl(AnyConstRef& x, AnyRef& y, SparseJacobianRef& J) const override;
	SparseMatrix differentialSparsityStructure() const override;
	DifferentialType differentialType() const override;
	/// The last member's codomain buffer.
	Any codomainBufferImpl() const override;

	/// A Jacobian buffer for f: its pattern when it is sparse, a dense zero matrix otherwise.
	static MixedMatrix getDiff(const AbstractFunctionBase& f);
	static MixedRef mixedMatrixToMixedRef(MixedMatrix& m);

protected:
	AbstractFunctionBaseComposition() = default;

private:
	bool isThisChain(const AbstractFunctionBase& f) const { return &f == static_cast<const AbstractFunctionBase*>(this); }
	static void warnSelfInsertion();
	AbstractFunctionBaseComposition& pushOwned(std::unique_ptr<AbstractFunctionBase> f);
	void append(const AbstractFunctionBase& f);
	/// Evaluates every member with its Jacobian and forms the partial products; logs the failing member.
	bool evaluateMembersWithDifferentials(AnyConstRef& x, AnyRef& y) const;
	/// The product of every Jacobian but the last one's.
	const MixedMatrix& productOfEarlierDifferentials() const;
	bool finalProductFits(Eigen::Index rows, Eigen::Index cols) const;

	std::vector<std::reference_wrapper<const AbstractFunctionBase>> functions;
	std::vector<std::unique_ptr<AbstractFunctionBase>> ownedFunctions;
	mutable std::vector<Any> intermediateBuffers;
	mutable std::vector<MixedMatrix> memberDifferentials;
	mutable std::vector<MixedMatrix> partialProducts;
	int diffType = Sparse;
	mutable std::optional<SparseMatrix> sparseDifferentialBuffer;
	/// False once a member's Jacobian cannot multiply the previous one's (its domain
	/// dimension differs from the previous codomain dimension).
	bool differentialsChain = true;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
