#pragma once

#include <Eigen/Core>
#include <Eigen/SparseCore>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Form in which a function computes its Jacobian; the value is the index of the
/// matching alternative of a MixedRef.
enum DifferentialType : int
{
	Dense = 0,
	Sparse = 1
};

/// Jacobians have one row per codomain coordinate and one column per domain coordinate.
using DenseMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using SparseMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
using DenseJacobianRef = Eigen::Ref<DenseMatrix, 0, Eigen::OuterStride<>>;
/// A sparse Jacobian arrives with its pattern set; functions write the values of its stored entries only.
using SparseJacobianRef = Eigen::Ref<SparseMatrix, 0, Eigen::OuterStride<>>;
using DenseJacobianMap = Eigen::Map<DenseMatrix, 0, Eigen::OuterStride<>>;
using SparseJacobianMap = Eigen::Map<SparseMatrix>;

/// Dimension rule: a size fits a dimension that is 0 (not fixed) or equal to it;
/// a negative dimension fits nothing.
inline bool fitsDimension(Eigen::Index size, int dimension)
{
	return dimension == 0 || (dimension > 0 && size == dimension);
}

/// The pattern of a dense Jacobian: every entry stored, value 1.0, row by row.
SparseMatrix fullSparsityPattern(int rows, int cols);

/// True when the sparse Jacobian stores every entry of its rows x cols shape in
/// compressed form, so that its value array, read from row 0's first entry on, is
/// the dense row-major matrix.
bool hasFullPattern(const SparseJacobianRef& jacobian);

/// The value array of a Jacobian with the full pattern, viewed as a dense row-major matrix.
/// Only valid when hasFullPattern(jacobian) holds.
DenseJacobianMap denseViewOfFullPattern(SparseJacobianRef& jacobian);

/// Writes every entry of a dense Jacobian from a sparse matrix of the same shape:
/// stored entries with their values, all others 0.
void copySparseIntoDense(const SparseMatrix& source, DenseJacobianRef& target);

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
