#include "Source/MotionPlanning/Optimization/PolynomialOperators/FinalPoint.h"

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

FinalPoint::FinalPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim)
	: FunctionPolToVec(n, nglp, dim, static_cast<int>(dim))
	, matrix(Matrices::getFinalPointMatrix(unitPartition(n), nglp, dim))
{
}

FinalPoint::~FinalPoint() = default;

SparseMatrix FinalPoint::differentialSparsityStructure() const
{
	return matrix;
}

bool FinalPoint::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!hasShape(x, n, nglp, dim) || y.size() != matrix.rows())
	{
		return false;
	}
	y.noalias() = matrix * x.constValues;
	return true;
}

bool FinalPoint::valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	return FinalPoint::valueImpl(x, y) && copyCoefficients(matrix, J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
