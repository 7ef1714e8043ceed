/*
 * Lifts a pointwise function from vectors to poses onto whole polynomials. Both evaluation paths
 * first copy the input's partition into the output. They then walk the collocation points in order
 * and call the lifted function once per point, writing its pose into the output's cached pose
 * list. On the differential path the function fills the shared work matrix for each point, and
 * that block is copied into the sparse Jacobian's value array in point order, matching the
 * block-diagonal pattern from differentialSparsityStructure. The walk covers the shorter of the
 * input point count and the output pose count; PointwiseWalk::finished judges those counts.
 */
#include "Source/MotionPlanning/Optimization/SE3Operators/PolynomialLift.h"

#include "Source/MotionPlanning/Optimization/SE3Operators/PointwiseWalk.h"

#include <algorithm>
#include <utility>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

// Domain and codomain sizes are the point count times the function's dimensions; for example, 3
// intervals of 4 points and a function with domain 6 and codomain 6 give 72 by 72. The work matrix
// holds one codomain-by-domain block.
PolynomialLift::PolynomialLift(const LiftedFunction& f, std::uint64_t numberOfIntervals, std::uint64_t nglp)
	: AbstractFunctionSparseDifferential<Polynomial, SE3::PolynomialSE3>(
		  static_cast<int>(numberOfIntervals * nglp) * f.domainDimension(),
		  static_cast<int>(numberOfIntervals * nglp) * f.codomainDimension())
	, function(f)
	, nglp(nglp)
	, numberOfIntervals(numberOfIntervals)
	, work(DenseMatrix::Zero(f.codomainDimension(), f.domainDimension()))
{}

PolynomialLift::PolynomialLift(std::unique_ptr<LiftedFunction> f, std::uint64_t numberOfIntervals, std::uint64_t nglp)
	: PolynomialLift(*f, numberOfIntervals, nglp)
{
	// Delegating first binds function to *f; moving the pointer afterwards keeps that same object
	// alive, so the reference stays valid for the lift's lifetime.
	ownedFunction = std::move(f);
}

PolynomialLift::~PolynomialLift() = default;

SparseMatrix PolynomialLift::differentialSparsityStructure() const
{
	return PointwiseWalk::blockDiagonalPattern(
		numberOfIntervals * nglp, function.codomainDimension(), function.domainDimension());
}

Any PolynomialLift::codomainBufferImpl() const
{
	return Any(SE3::PolynomialSE3(numberOfIntervals, nglp));
}

bool PolynomialLift::valueImpl(const Polynomial& x, SE3::PolynomialSE3& y) const
{
	// Set before the walk, so it is set even when some point fails.
	y.posesModified = true;
	PointwiseWalk::assignPartition(x.intervalPartition(), y.coordinates.intervalPartition());
	const std::size_t walked = std::min(x.numberOfPoints(), y.poses.size());
	bool everyPointLifted = true;
	for (std::size_t k = 0; k < walked; ++k)
	{
		const Eigen::Ref<const Eigen::VectorXd> in = *x.point(k);
		function.recordValueEvaluation();
		Timer::Scope timing(function.valueEvaluationTimer());
		// The call stands before && so that every point is evaluated even after an earlier
		// failure.
		everyPointLifted = function.valueImpl(in, y.poses[k]) && everyPointLifted;
	}
	return PointwiseWalk::finished(x.numberOfPoints(), y.poses.size(), walked) && everyPointLifted;
}

bool PolynomialLift::valueAndDifferentialSparseImpl(const Polynomial& x, SE3::PolynomialSE3& y, SparseJacobianRef& J) const
{
	y.posesModified = true;
	PointwiseWalk::assignPartition(x.intervalPartition(), y.coordinates.intervalPartition());
	const std::size_t walked = std::min(x.numberOfPoints(), y.poses.size());
	// Entries per block, codomain times domain; block k starts at k * blockSize in the value
	// array, which relies on the values being laid out block after block in point order.
	const std::size_t blockSize = static_cast<std::size_t>(work.size());
	double* values = PointwiseWalk::firstValue(J);
	DenseJacobianRef block(work);
	bool everyPointLifted = true;
	for (std::size_t k = 0; k < walked; ++k)
	{
		const Eigen::Ref<const Eigen::VectorXd> in = *x.point(k);
		function.recordDifferentialEvaluation();
		{
			Timer::Scope timing(function.differentialEvaluationTimer());
			everyPointLifted = function.valueAndDifferentialDenseImpl(in, y.poses[k], block) && everyPointLifted;
		}
		// Block 2 with a 6 x 6 work matrix lands at entries 72 to 107.
		std::copy_n(work.data(), blockSize, values + k * blockSize);
	}
	return PointwiseWalk::finished(x.numberOfPoints(), y.poses.size(), walked) && everyPointLifted;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
