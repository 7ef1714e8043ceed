/*
 * Adapts raw pointer-and-length bound arrays to the Eigen-reference bound queries that subclasses
 * implement.
 */
#include "Source/MotionPlanning/Optimization/Constraints.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

Constraints::Constraints(int domainDimension, int codomainDimension)
	: AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>(domainDimension, codomainDimension)
{}

Constraints::~Constraints() = default;

bool Constraints::lowerBoundsValue(double* p, int n) const
{
	// A negative length, or a null pointer with entries, is refused. A null pointer with n = 0
	// becomes an empty vector and is passed on.
	if (n < 0 || (!p && n > 0))
	{
		return false;
	}
	// The Map wraps p in place, so the overriding query writes straight into the caller's array.
	return lowerBoundsValue(Eigen::Ref<Eigen::VectorXd>(Eigen::Map<Eigen::VectorXd>(p, n)));
}

bool Constraints::upperBoundsValue(double* p, int n) const
{
	if (n < 0 || (!p && n > 0))
	{
		return false;
	}
	return upperBoundsValue(Eigen::Ref<Eigen::VectorXd>(Eigen::Map<Eigen::VectorXd>(p, n)));
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
