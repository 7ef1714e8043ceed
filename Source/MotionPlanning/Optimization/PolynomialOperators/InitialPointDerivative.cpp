#include "Source/MotionPlanning/Optimization/PolynomialOperators/InitialPointDerivative.h"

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

InitialPointDerivative::InitialPointDerivative(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
	: FunctionPolToVec(n, nglp, dim, static_cast<int>(dim))
	, matrix(Matrices::getInitialPointDerivativeMatrix(unitPartition(n), nglp, dim, order))
	, order(order)
{
}

InitialPointDerivative::~InitialPointDerivative() = default;

SparseMatrix InitialPointDerivative::differentialSparsityStructure() const
{
	return matrix;
}

bool InitialPointDerivative::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!hasShape(x, n, nglp, dim) || y.size() != matrix.rows())
	{
		return false;
	}
	SparseMatrixRef matrixView(matrix);
	Matrices::fillInitialPointDerivativeMatrix(x.intervalPartition(), nglp, dim, order, matrixView);
	y.noalias() = matrix * x.constValues;
	return true;
}

bool InitialPointDerivative::valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	return InitialPointDerivative::valueImpl(x, y) && copyCoefficients(matrix, J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
