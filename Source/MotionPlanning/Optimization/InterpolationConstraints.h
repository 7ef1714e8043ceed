#pragma once

#include "Source/MotionPlanning/Optimization/ConstraintsStack.h"
#include "Source/MotionPlanning/Optimization/SimpleConstraints.h"

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartitionConstraints {

/// The square set of equalities that fixes an interpolating piecewise polynomial
/// once its sub-interval lengths are known, on the variable vector [lengths;
/// values]. Rows, in order: each waypoint (dim rows each; waypoint 0 is the
/// start, waypoint nIntervals the end, the others the left-hand values at the
/// break points), continuity of derivatives 0 .. nglp - 2 at the inner break
/// points (when there are any), then boundary derivatives alternating between
/// start and end (order 1 at the start, order 1 at the end, order 2 at the
/// start, ...) until there are nIntervals*nglp*dim rows.
///
/// Every bound is held here and referred to by its constraint, so a bound
/// rewritten through a view takes effect at once. The members refer to each
/// other: the object is neither copied nor moved.
class InterpolationConstraints : public ConstraintsStack
{
public:
	using View = Eigen::Map<Eigen::VectorXd>;
	using ConstView = Eigen::Map<const Eigen::VectorXd>;

	/// Every bound zero. Throws std::invalid_argument without a sub-interval, with
	/// fewer than 2 points per sub-interval or without a coordinate.
	InterpolationConstraints(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
	/// Through the given waypoints. Throws std::invalid_argument for fewer than two
	/// waypoints or waypoints of different lengths.
	InterpolationConstraints(const std::vector<Eigen::VectorXd>& waypoints, std::uint64_t nglp);
	InterpolationConstraints(const InterpolationConstraints&) = delete;
	InterpolationConstraints& operator=(const InterpolationConstraints&) = delete;
	~InterpolationConstraints() override;

	/// The bound of waypoint i (i <= nIntervals), empty otherwise.
	std::optional<View> waypoint(std::uint64_t i);
	std::optional<ConstView> waypoint(std::uint64_t i) const;
	/// Order 0 is waypoint 0; orders without a constraint are empty.
	std::optional<View> initialDerivative(std::uint64_t order);
	std::optional<ConstView> initialDerivative(std::uint64_t order) const;
	/// Order 0 is the last waypoint; orders without a constraint are empty.
	std::optional<View> finalDerivative(std::uint64_t order);
	std::optional<ConstView> finalDerivative(std::uint64_t order) const;
	/// First row of waypoint i in the stacked constraint vector (i*dim).
	std::optional<std::uint64_t> indexInConstraintsVectorOfWaypoint(std::uint64_t i) const;

	std::uint64_t numberOfIntervals() const { return nIntervals; }
	std::uint64_t numberOfGLPoints() const { return nglp; }
	std::uint64_t dimension() const { return dim; }

private:
	std::optional<View> view(std::vector<std::vector<double>>& storage, std::uint64_t index);
	std::optional<ConstView> view(const std::vector<std::vector<double>>& storage, std::uint64_t index) const;

	std::uint64_t nIntervals;
	std::uint64_t nglp;
	std::uint64_t dim;
	std::vector<SimpleConstraints> waypointConstraints;
	std::vector<SimpleConstraints> initialDerivativeConstraints;
	std::vector<SimpleConstraints> finalDerivativeConstraints;
	std::vector<std::vector<double>> waypointValues;
	std::vector<std::vector<double>> initialDerivativeValues;
	std::vector<std::vector<double>> finalDerivativeValues;
	std::optional<SimpleConstraints> continuity;
	std::vector<std::uint64_t> waypointRowIndices;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartitionConstraints
