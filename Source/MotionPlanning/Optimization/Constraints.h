#pragma once

#include "Host/Core/NotCopyable.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToRm.h"

#include <Eigen/Core>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// A differentiable function c from R^n to R^m with a lower and an upper bound
/// vector of m entries each: a point x satisfies it when lower <= c(x) <= upper
/// entry by entry.
///
/// Evaluations and bound queries are const but update counters and timers of
/// the constraint and of what it forwards to: one constraint, with everything it
/// owns or references, is used by one thread at a time.
class Constraints : public AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>, public Utils::NotCopyable
{
public:
	/// How an optimiser groups the constraint.
	enum Kind : int
	{
		Equality = 0,
		LessThanZero = 1,
		GeneralBounds = 3
	};

	~Constraints() override;

	/// Write the bounds into out; false (out untouched) when out has the wrong size.
	virtual bool upperBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const = 0;
	virtual bool lowerBoundsValue(Eigen::Ref<Eigen::VectorXd> out) const = 0;

	/// Raw-array forms for C-style solvers: p holds n entries.
	bool lowerBoundsValue(double* p, int n) const;
	bool upperBoundsValue(double* p, int n) const;

	int constraintKind() const { return kind; }

protected:
	Constraints(int domainDimension, int codomainDimension);
	void setConstraintKind(int newKind) { kind = newKind; }

private:
	int kind = GeneralBounds;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
