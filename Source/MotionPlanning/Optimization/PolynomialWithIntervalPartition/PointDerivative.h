#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionPolToVec.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The order-th derivative at an end point. It scales with the length of the
/// end's sub-interval to the power -order, so that length is its one length
/// column. Its matrix is rewritten for every input: one thread at a time.
class PointDerivative : public FunctionPolToVec
{
public:
	~PointDerivative() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;

protected:
	using MatrixFill = void (*)(const IntervalPartitionXd&, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order,
		::Kestrova::Robotics::MotionPlanning::PolynomialOperators::SparseMatrixRef);

	PointDerivative(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order,
		std::uint64_t endInterval, SparseMatrix matrix, MatrixFill fill);

private:
	std::uint64_t order;
	std::uint64_t endInterval;
	MatrixFill fill;
	mutable SparseMatrix matrix;
	Eigen::Index patternNonZeros;
};

/// The order-th derivative at the first point.
class InitialPointDerivative : public PointDerivative
{
public:
	InitialPointDerivative(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
};

/// The order-th derivative at the last point.
class FinalPointDerivative : public PointDerivative
{
public:
	FinalPointDerivative(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
