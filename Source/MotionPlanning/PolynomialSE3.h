#pragma once

#include "Source/MotionPlanning/MPolynomialIsometry3d.h"

#include <cstddef>

namespace Kestrova::Robotics::MotionPlanning::SE3 {

/// A pose polynomial in the chart of SE3.h. Every constructor fills the cached
/// poses from the coordinates; a point whose rotation the parametrization refuses
/// keeps the identity (after the parametrization's error in the log).
class PolynomialSE3 : public MPolynomial<Eigen::Isometry3d>
{
public:
	/// Zero coordinates (identity poses).
	PolynomialSE3(const IntervalPartitionXd& partition, std::size_t nglp);
	/// Zero coordinates on [0, 2*nIntervals], sub-intervals of length 2.
	PolynomialSE3(std::size_t nIntervals, std::size_t nglp);
	/// Takes over a 6-dimensional polynomial of chart coordinates.
	explicit PolynomialSE3(Polynomial&& coordinates);
	PolynomialSE3(const PolynomialSE3& other) = default;
	PolynomialSE3& operator=(const PolynomialSE3& other) = default;
	~PolynomialSE3() override;

	/// Random cached poses (SE3::random, point by point); the coordinates follow at the next value.
	static PolynomialSE3 random(std::size_t nIntervals, std::size_t nglp);
	static PolynomialSE3 random(const IntervalPartitionXd& partition, std::size_t nglp);

private:
	void posesFromCoordinates();
};

}  // namespace Kestrova::Robotics::MotionPlanning::SE3
