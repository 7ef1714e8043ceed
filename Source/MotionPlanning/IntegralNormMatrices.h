#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <cstdint>
#include <functional>
#include <optional>

/// Quadratic forms on the value vector v of a Polynomial (notation of
/// PolynomialOperators.h): vᵀ·M·v is the Legendre-Gauss-Lobatto quadrature of the
/// integral of v(t)ᵀ·W·v(t) over the partition. Point o of sub-interval i owns the
/// d x d diagonal block at b = (i*g + o)*d, filled with h_i*w_o/2 times W (the
/// identity when no weight is given: then only the diagonal is stored).
///
/// Errors are logged under "Robotics.MotionPlanning.Polynomial.Operators".
namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators {

using DenseRowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
/// A d x d weight, read at (row, column).
using NormWeight = std::optional<Eigen::Ref<const DenseRowMajorMatrix, 0, Eigen::OuterStride<>>>;
/// Writes the weight at the given d values into the d x d matrix (every entry);
/// false abandons the computation.
using NormWeightCallback =
	std::function<bool(const Eigen::Ref<const Eigen::VectorXd>&, Eigen::Ref<DenseRowMajorMatrix, 0, Eigen::OuterStride<>>)>;

/// Rewrites M's coefficients into a matrix that holds M's pattern. False, the
/// matrix unchanged, when it is not N x N or the weight is not d x d.
bool fillIntegralNormMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, SparseMatrixRef matrix,
	NormWeight weight = std::nullopt);
/// M, or nothing (logged) when the weight is not d x d.
std::optional<SparseMatrix> getIntegralNormMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, NormWeight weight = std::nullopt);
/// M on count sub-intervals of length 2 starting at 0.
std::optional<SparseMatrix> getIntegralNormMatrix(
	std::uint64_t count, std::uint64_t nglp, std::uint64_t dim, NormWeight weight = std::nullopt);
/// M with a weight computed per collocation point from that point's d values
/// (the stretch of the value vector at b); nothing when the callback gives up.
std::optional<SparseMatrix> getIntegralNormMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim,
	const Eigen::Ref<const Eigen::VectorXd>& values, const NormWeightCallback& weight);
/// The inverse of M; the weight must be symmetric positive definite. Nothing
/// (logged) when the weight is not d x d or cannot be factorised.
std::optional<SparseMatrix> getIntegralNormInverseMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, NormWeight weight = std::nullopt);

}  // namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators
