#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunction.h"

#include <Eigen/Core>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

extern template class AbstractFunctionTpl<Eigen::VectorXd, Eigen::VectorXd>;

/// Functions from R^n to R^m, with raw-array entry points for numerical optimisers
/// that work on C arrays. Arrays are checked against the fixed dimensions (a size
/// fits 0 or the dimension itself) before anything is counted or evaluated.
template <>
class AbstractFunction<Eigen::VectorXd, Eigen::VectorXd> : public AbstractFunctionTpl<Eigen::VectorXd, Eigen::VectorXd>
{
public:
	using Tpl = AbstractFunctionTpl<Eigen::VectorXd, Eigen::VectorXd>;
	using Tpl::Tpl;
	using Tpl::value;
	using Tpl::valueAndDifferential;

	/// A vector of codomainDimension zeros.
	Any codomainBufferImpl() const override;

	/// Point of n entries, value of m entries.
	bool value(const double* x, int n, double* y, int m) const;
	/// As value, with the Jacobian written row-major into jac (entry (i, j) at i * n + j).
	bool valueAndDifferential(const double* x, int n, double* y, int m, double* jac) const;
	/// As value, with the Jacobian in compressed rows: the callee writes only the
	/// values array. Null row starts are accepted for a single row (m = 1), which
	/// then holds all nonZeros entries.
	bool valueAndDifferential(
		const double* x, int n, double* y, int m, double* values, int* outerIndex, int* innerIndices, int nonZeros) const;

	/// Compares the dense Jacobian at the point with eighth-order central
	/// differences of step h; with report set, logs the first row that disagrees.
	bool finiteDifferenceDifferentialCheck(
		Eigen::Ref<const Eigen::VectorXd> point, double h, double tolerance, bool report) const;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
