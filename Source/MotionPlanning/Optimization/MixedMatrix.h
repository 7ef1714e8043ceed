#pragma once

#include "Source/MotionPlanning/Optimization/FunctionTypes.h"

#include <variant>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// A Jacobian storage that is dense (alternative 0) or sparse (alternative 1).
using MixedMatrix = std::variant<DenseMatrix, SparseMatrix>;
/// A writable view of a dense (alternative 0) or sparse (alternative 1) Jacobian.
using MixedRef = std::variant<DenseJacobianRef, SparseJacobianRef>;

namespace detail {

Eigen::Index rowsOf(const MixedMatrix& matrix);
Eigen::Index colsOf(const MixedMatrix& matrix);

/// A new matrix holding A x B (A the later factor): sparse with the structural
/// pattern when both factors are sparse (an entry is stored wherever some A(i, j)
/// and B(j, k) are stored, even if the sum is 0), dense otherwise.
MixedMatrix get_buffer_of_product(const MixedMatrix& A, const MixedMatrix& B);

/// out = A x B. out must hold the product's kind (std::bad_variant_access
/// otherwise). A dense out is resized if needed; a sparse out keeps its storage
/// when it already carries the structural pattern of the product and is rebuilt
/// otherwise.
void mixed_matrix_mul(const MixedMatrix& A, const MixedMatrix& B, MixedMatrix& out);

/// Writes A x B through the view, whose pattern never changes: a sparse out
/// receives the product's value at each of its stored entries (0 where the
/// product has none) and product entries outside its pattern are dropped. out
/// must view a dense matrix when a factor is dense (std::bad_variant_access otherwise).
void mixed_matrix_mul(const MixedMatrix& A, const MixedMatrix& B, MixedRef out);

}  // namespace detail
}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
