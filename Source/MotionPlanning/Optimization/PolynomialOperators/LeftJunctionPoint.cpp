#include "Source/MotionPlanning/Optimization/PolynomialOperators/LeftJunctionPoint.h"

#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {
namespace {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;
using SparseMatrixRef = Matrices::SparseMatrixRef;

IntervalPartitionXd unitPartition(std::uint64_t n)
{
	return IntervalPartitionXd(0.0, static_cast<double>(n), static_cast<int>(n));
}

}  // namespace

LeftJunctionPoint::LeftJunctionPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t j)
	: FunctionPolToVec(n, nglp, dim, static_cast<int>(dim))
	, matrix(Matrices::getLeftJunctionPointMatrix(unitPartition(n), nglp, dim, j))
	, validJunction(j < n)
{
}

LeftJunctionPoint::~LeftJunctionPoint() = default;

SparseMatrix LeftJunctionPoint::differentialSparsityStructure() const
{
	return matrix;
}

bool LeftJunctionPoint::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!hasShape(x, n, nglp, dim) || y.size() != matrix.rows() || !validJunction)
	{
		return false;
	}
	y.noalias() = matrix * x.constValues;
	return true;
}

bool LeftJunctionPoint::valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	return LeftJunctionPoint::valueImpl(x, y) && copyCoefficients(matrix, J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
