#pragma once

#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstddef>
#include <optional>
#include <utility>

namespace Kestrova::Robotics::MotionPlanning {

/// Evaluates one polynomial at many times. It finds the sub-interval of a time
/// by bisection over break points computed once, and first tries the sub-interval
/// of the previous call and the one after it, so a run of increasing times costs
/// O(1) per evaluation and random times O(log n), where Polynomial::value walks
/// all sub-intervals. The answers are those of Polynomial::value and valueAndDiff.
///
/// The polynomial is borrowed: it must outlive the sampler, and neither its
/// values nor its partition may change while the sampler is used. A sampler is
/// used by one thread at a time (it remembers the last sub-interval).
class PolynomialSampler
{
public:
	explicit PolynomialSampler(const Polynomial& polynomial);

	bool value(double t, Eigen::Ref<Eigen::VectorXd> out) const;
	bool valueAndDiff(double t, Eigen::Ref<Eigen::VectorXd> value, Eigen::Ref<Eigen::VectorXd> diff) const;
	/// (canonical coordinate, sub-interval index), as IntervalPartitionXd::indexAndCanonicValue.
	std::optional<std::pair<double, std::size_t>> indexAndCanonicValue(double t) const;

private:
	/// Whether sub-interval i is the first one that holds t.
	bool isFirstHolder(std::size_t i, double t) const;
	std::pair<double, std::size_t> canonical(std::size_t i, double t) const;

	const Polynomial& polynomial;
	Eigen::VectorXd breakPoints;
	/// Bisection needs increasing break points; otherwise the partition's own walk answers.
	bool increasing;
	mutable std::size_t lastIndex = 0;
};

}  // namespace Kestrova::Robotics::MotionPlanning
