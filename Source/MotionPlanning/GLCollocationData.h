#pragma once

#include "Source/MotionPlanning/LegendreGaussLobatto.h"

#include <Eigen/Core>

#include <cstddef>
#include <memory>

namespace Kestrova::Robotics::MotionPlanning::Collocation {

/// The Legendre-Gauss-Lobatto tables for n points on [-1, 1]: nodes, quadrature
/// weights, barycentric weights and the first-derivative matrix. Built once and
/// never changed afterwards, so it may be shared between threads; obtain it
/// through collocationData so that every user of n points shares one instance.
class GLCollocationData
{
public:
	/// n >= 1.
	explicit GLCollocationData(std::size_t n);

	/// Order 1: a copy of firstDerivativeMatrix; any other order computed afresh (0: identity).
	RowMajorMatrix derivativeMatrix(std::size_t order) const;
	/// The interpolant of the n node values at the reference coordinate t.
	double lagrangePolynomialEvaluation(const StridedValues& values, double t) const;
	/// Its derivative with respect to the reference coordinate.
	double lagrangePolynomialDerivativeEvaluation(const StridedValues& values, double t) const;

	Eigen::VectorXd points;
	Eigen::VectorXd weights;
	Eigen::VectorXd barycentricWeights;
	RowMajorMatrix firstDerivativeMatrix;
};

/// The process-wide shared tables for n points (n >= 1), built on first request.
/// Safe to call from several threads at once.
std::shared_ptr<const GLCollocationData> collocationData(std::size_t n);

}  // namespace Kestrova::Robotics::MotionPlanning::Collocation
