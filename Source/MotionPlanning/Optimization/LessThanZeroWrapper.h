#pragma once

#include "Source/MotionPlanning/Optimization/Constraints.h"

#include <memory>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Rewrites lower <= c(x) <= upper as the single inequality g(x) <= 0 with
/// g(x) = (lower - c(x), c(x) - upper): 2m rows for the m rows of c, Jacobian
/// (-dc/dx; dc/dx). Its own bounds are -1e23 and 0. An infinite bound of c gives
/// the row -infinity, which every x satisfies.
///
/// The dimensions and working buffers are fixed at construction: the inner
/// constraints (owned or borrowed; a borrowed one must outlive the wrapper) must
/// not change their dimensions afterwards. Threads: as Constraints.
class LessThanZeroWrapper : public Constraints
{
public:
	using Constraints::lowerBoundsValue;
	using Constraints::upperBoundsValue;

	explicit LessThanZeroWrapper(std::unique_ptr<Constraints> c);
	explicit LessThanZeroWrapper(const Constraints& c);
	~LessThanZeroWrapper() override;

	bool upperBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const override;
	bool lowerBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const override;

	SparseMatrix differentialSparsityStructure() const override;
	DifferentialType differentialType() const override;
	bool valueImpl(DomainArg x, CodomainArg y) const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override;
	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override;

private:
	int innerRows() const { return codomainDimension() / 2; }
	/// Steps after the inner value is in the first m entries of y.
	bool applyBounds(CodomainArg y) const;

	std::unique_ptr<Constraints> ownedConstraints;
	const Constraints* constraints;
	mutable Eigen::VectorXd upperBuffer;
	mutable Eigen::VectorXd lowerBuffer;
	/// Row starts of the last m rows of a sparse Jacobian, rebased to 0.
	mutable std::vector<int> innerRowStarts;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
