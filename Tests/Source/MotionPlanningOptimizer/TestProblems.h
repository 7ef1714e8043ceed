/*
 * Builds small test functions for the optimizer. A weighted quadratic and a linear map are each
 * wrapped in a dense lift around a lambda that writes the value and, only when a Jacobian is
 * requested, its rows. SlowQuadratic counts its evaluations, sleeps during each one and can be
 * made to fail. Both lambdas always return true, so in this file only SlowQuadratic can report a
 * failed evaluation.
 */
#pragma once

#include "Source/MotionPlanning/Optimization/DenseLiftRnToR.h"
#include "Source/MotionPlanning/Optimization/DenseLiftRnToRm.h"
#include "Source/MotionPlanning/Optimization/SimpleConstraints.h"

#include <Eigen/Core>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::Testing {

/// f(x) = offset + sum_i weight_i (x_i - centre_i)^2.
inline std::unique_ptr<DenseLiftRnToR> weightedQuadratic(Eigen::VectorXd centre, Eigen::VectorXd weight, double offset)
{
	const int n = static_cast<int>(centre.size());
	return std::make_unique<DenseLiftRnToR>(n,
		DenseLiftRnToR::Callable(
			[centre, weight, offset](const Eigen::Ref<const Eigen::VectorXd>& x, double& y, std::optional<DenseJacobianRef> J) {
				const Eigen::VectorXd d = x - centre;
				// d.dot(weight ⊙ d) gives the weighted sum; e.g. centre (1,0), weight (2,3), x
				// (2,2) gives d = (1,2) and y = offset + 2·1 + 3·4 = offset + 14.
				y = offset + d.dot(weight.cwiseProduct(d));
				if (J)
				{
					// The codomain is scalar, so the Jacobian is one row with entries
					// 2·weight_i·d_i; for the example above that is (4, 12).
					J->row(0) = 2.0 * weight.cwiseProduct(d).transpose();
				}
				return true;
			}));
}

/// c(x) = A x.
inline std::unique_ptr<DenseLiftRnToRm> linearMap(Eigen::MatrixXd a)
{
	const int n = static_cast<int>(a.cols());
	const int m = static_cast<int>(a.rows());
	return std::make_unique<DenseLiftRnToRm>(n, m,
		DenseLiftRnToRm::Callable(
			[a](const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Ref<Eigen::VectorXd> y, std::optional<DenseJacobianRef> J) {
				// The Jacobian of a linear map is the matrix itself, with m rows and n columns,
				// independent of x.
				y = a * x;
				if (J)
				{
					*J = a;
				}
				return true;
			}));
}

/// f(x) = |x - 1|^2, counting its evaluations (readable from any thread) and
/// waiting a little in each, optionally failing from a given evaluation on.
class SlowQuadratic : public AbstractFunction<Eigen::VectorXd, double>
{
public:
	explicit SlowQuadratic(int n, std::chrono::microseconds delay = std::chrono::microseconds(200))
		: AbstractFunction<Eigen::VectorXd, double>(n)
		, delay(delay)
	{}

	bool valueDoubleImpl(DomainArg x, double& y) const override
	{
		Eigen::VectorXd gradient(x.size());
		return evaluate(x, y, gradient);
	}

	bool valueAndDifferentialDenseDoubleImpl(DomainArg x, double& y, DenseJacobianRef& J) const override
	{
		Eigen::VectorXd gradient(x.size());
		const bool evaluated = evaluate(x, y, gradient);
		// The row is copied even when evaluate reports failure, so callers always get the gradient
		// at x.
		J.row(0) = gradient.transpose();
		return evaluated;
	}

	// Atomic and mutable so const evaluations running on several threads can each take a distinct
	// index.
	mutable std::atomic<int> evaluations{0};
	/// Evaluations from this index on fail; negative: none fails.
	int failFrom = -1;

private:
	bool evaluate(const Eigen::Ref<const Eigen::VectorXd>& x, double& y, Eigen::VectorXd& gradient) const
	{
		// fetch_add returns the count before the increment, so the first evaluation gets index 0;
		// with failFrom = 2, the third and later evaluations fail.
		const int call = evaluations.fetch_add(1);
		std::this_thread::sleep_for(delay);
		const Eigen::VectorXd d = x.array() - 1.0;
		y = d.squaredNorm();
		gradient = 2.0 * d;
		// y and gradient are written before this check, so a failing evaluation still yields
		// correct numbers.
		return failFrom < 0 || call < failFrom;
	}

	std::chrono::microseconds delay;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::Testing
