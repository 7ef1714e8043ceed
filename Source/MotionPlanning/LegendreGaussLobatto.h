#pragma once

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <utility>

namespace Kestrova::Robotics::MotionPlanning::Collocation {

/// Dense square matrices of the collocation tables, indexed (node, basis function).
using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
/// Node values, contiguous or taken with a stride from a larger vector.
using StridedValues = Eigen::Ref<const Eigen::VectorXd, 0, Eigen::InnerStride<>>;

/// L_N(x), q'(x) and q(x), in this order, with L_N the Legendre polynomial of
/// degree N and q = L_(N+1) - L_(N-1). N >= 2.
std::array<double, 3> q_and_evaluation(double x, std::size_t N);

/// The n Legendre-Gauss-Lobatto nodes on [-1, 1] in ascending order and their
/// quadrature weights. n >= 1.
std::pair<Eigen::VectorXd, Eigen::VectorXd> computeLegendreGaussLobattoPointsandWeights(std::size_t n);

/// w_j = 1 / prod_(k != j) (x_j - x_k).
Eigen::VectorXd computeBarycentricWeights(const Eigen::Ref<const Eigen::VectorXd>& x);

/// Entry (i, j): the derivative at node i of the j-th Lagrange basis polynomial.
RowMajorMatrix computeDerivativeMatrix(const Eigen::Ref<const Eigen::VectorXd>& x);
/// The m-th derivative matrix (m = 0: the identity).
RowMajorMatrix computeDerivativeMatrix(const Eigen::Ref<const Eigen::VectorXd>& x, std::size_t m);

/// The interpolant of the node values f at t (second barycentric form).
double computeLagrangePolynomialEvaluation(
	const Eigen::Ref<const Eigen::VectorXd>& x, const StridedValues& f, const Eigen::Ref<const Eigen::VectorXd>& w, double t);
/// The derivative of that interpolant at t.
double computeLagrangePolynomialDerivativeEvaluation(
	const Eigen::Ref<const Eigen::VectorXd>& x, const StridedValues& f, const Eigen::Ref<const Eigen::VectorXd>& w, double t);

/// 1 + the quadrature, on n+1 nodes, of the polynomial whose roots are the n nodes.
double computeLegendreGaussLobattoPointsErrorTerm(std::size_t n);

}  // namespace Kestrova::Robotics::MotionPlanning::Collocation
