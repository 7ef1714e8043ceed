#pragma once

#include "Source/MotionPlanning/Optimization/Constraints.h"

#include <memory>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// One function with its lower and upper bounds. The function and each bound
/// vector are either owned (passed as std::unique_ptr or as an rvalue vector) or
/// borrowed (passed by const reference): a borrowed object must outlive the
/// constraint, and borrowed bounds are read at every query, so later changes to
/// them take effect. Both bound vectors hold codomainDimension entries; one
/// vector passed as both bounds expresses an equality.
///
/// Threads: as Constraints; borrowed objects must not change while another
/// thread evaluates the constraint.
class SimpleConstraints : public Constraints
{
public:
	using Function = AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>;
	using Constraints::lowerBoundsValue;
	using Constraints::upperBoundsValue;

	SimpleConstraints(std::unique_ptr<Function> f, std::vector<double>&& lower, std::vector<double>&& upper);
	SimpleConstraints(std::unique_ptr<Function> f, const std::vector<double>& lower, const std::vector<double>& upper);
	SimpleConstraints(const Function& f, const std::vector<double>& lower, const std::vector<double>& upper);
	SimpleConstraints(const Function& f, std::vector<double>&& lower, std::vector<double>&& upper);
	/// Takes over what the source owned and keeps referring to what it borrowed;
	/// the new constraint starts with fresh counters and timers.
	SimpleConstraints(SimpleConstraints&& other);
	~SimpleConstraints() override;

	bool upperBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const override;
	bool lowerBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const override;

	SparseMatrix differentialSparsityStructure() const override;
	DifferentialType differentialType() const override;
	bool valueImpl(DomainArg x, CodomainArg y) const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override;
	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override;

private:
	std::vector<double> ownedLowerBounds;
	std::vector<double> ownedUpperBounds;
	const std::vector<double>* upperBounds;
	const std::vector<double>* lowerBounds;
	std::unique_ptr<Function> ownedFunction;
	const Function* function;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
