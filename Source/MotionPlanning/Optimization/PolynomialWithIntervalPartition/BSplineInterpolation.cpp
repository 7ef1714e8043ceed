/*
 * Wraps the shared Impl into a function from a partition to the interpolating polynomial. The
 * constructor derives the sizes from the waypoints, logs waypoints of mismatched length, then
 * builds Impl from the same waypoints. Value evaluation is Impl::solve. The dense Jacobian is that
 * solve followed by the length columns, which reuse the factorisation that the solve leaves
 * behind.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolation.h"

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolationImpl.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"

#include <string>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

std::uint64_t dimensionOf(const std::vector<Eigen::VectorXd>& waypoints)
{
	// Empty input gives 0 rather than reading front().
	return waypoints.empty() ? 0 : static_cast<std::uint64_t>(waypoints.front().size());
}

/// Logs every waypoint whose length differs from the first; the construction
/// then refuses them, since the missing entries cannot be interpolated.
void reportDimensionMismatches(const std::vector<Eigen::VectorXd>& waypoints)
{
	for (const Eigen::VectorXd& waypoint : waypoints)
	{
		// Every waypoint is compared with front(), and the loop does not stop at the first
		// mismatch, so all mismatches are logged.
		if (waypoint.size() != waypoints.front().size())
		{
			logError("All waypoints must have the same dimension. Waypoint at index  as " + std::to_string(waypoint.size()) +
				"is didfernt from front " + std::to_string(waypoints.front().size()));
		}
	}
}

}  // namespace

BSplineInterpolation::BSplineInterpolation(const std::vector<Eigen::VectorXd>& waypoints, std::uint64_t nglp)
	: AbstractFunctionDenseDifferential<IntervalPartitionXd, Polynomial>(
		  static_cast<int>(waypoints.empty() ? 0 : waypoints.size() - 1),
		  static_cast<int>(waypoints.empty() ? 0 : (waypoints.size() - 1) * (nglp * dimensionOf(waypoints) + 1)))
	, nIntervals(waypoints.empty() ? 0 : waypoints.size() - 1)
	, continuityOrder(nglp - 2)
	, nglp(nglp)
	, dim(dimensionOf(waypoints))
	, impl((reportDimensionMismatches(waypoints), std::make_unique<Impl>(waypoints, nglp)))
{}

BSplineInterpolation::~BSplineInterpolation() = default;

Any BSplineInterpolation::codomainBufferImpl() const
{
	return Any(Polynomial(nIntervals, nglp, dim));
}

bool BSplineInterpolation::valueImpl(const IntervalPartitionXd& x, Polynomial& y) const
{
	return impl->solve(x, y);
}

bool BSplineInterpolation::valueAndDifferentialDenseImpl(const IntervalPartitionXd& x, Polynomial& y, DenseJacobianRef& J) const
{
	// J is zeroed before solving so that a failed evaluation leaves no stale derivatives in it.
	J.setZero();
	return impl->solve(x, y) && impl->writeLengthColumns(J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
