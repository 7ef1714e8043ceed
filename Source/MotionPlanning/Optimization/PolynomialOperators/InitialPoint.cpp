#include "Source/MotionPlanning/Optimization/PolynomialOperators/InitialPoint.h"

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

InitialPoint::InitialPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim)
	: FunctionPolToVec(n, nglp, dim, static_cast<int>(dim))
	, matrix(Matrices::getInitialPointMatrix(unitPartition(n), nglp, dim))
{
}

InitialPoint::~InitialPoint() = default;

SparseMatrix InitialPoint::differentialSparsityStructure() const
{
	return matrix;
}

bool InitialPoint::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!hasShape(x, n, nglp, dim) || y.size() != matrix.rows())
	{
		return false;
	}
	y.noalias() = matrix * x.constValues;
	return true;
}

bool InitialPoint::valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	return InitialPoint::valueImpl(x, y) && copyCoefficients(matrix, J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
