#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The value at one collocation point, picked by a fixed operator matrix: a
/// point value does not depend on the lengths, so their Jacobian columns are empty.
class PointValue : public FunctionPolToVec
{
public:
	~PointValue() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;

protected:
	PointValue(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, SparseMatrix matrix);

private:
	SparseMatrix matrix;
	Eigen::Index patternNonZeros;
};

/// The value at the first point.
class InitialPoint : public PointValue
{
public:
	InitialPoint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
};

/// The value at the last point.
class FinalPoint : public PointValue
{
public:
	FinalPoint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
};

/// The value at the last point of sub-interval junction (junction < nIntervals).
class LeftJunctionPoint : public PointValue
{
public:
	LeftJunctionPoint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t junction);
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
