#pragma once

#include "Source/MotionPlanning/MPolynomial.h"
#include "Source/MotionPlanning/Polynomial.h"
#include "Source/MotionPlanning/SE3.h"

#include <Eigen/Geometry>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning {

/// A pose-valued piecewise polynomial: a polynomial of chart coordinates together
/// with the pose at each of its collocation points.
///
/// The poses and the coordinates are two descriptions of the same trajectory.
/// Writers of `poses` set `posesModified`; the next `value` then re-derives every
/// coordinate from the poses through the chart (the poses are authoritative).
/// Nothing re-derives the poses from the coordinates after construction.
///
/// `value` is const but may rewrite the coordinates: a pose polynomial is
/// evaluated by one thread at a time.
template <>
class MPolynomial<Eigen::Isometry3d>
{
public:
	using ParametrizationFunction =
		std::function<bool(const Eigen::Ref<const Eigen::VectorXd>&, Eigen::Isometry3d&, std::optional<SE3::MatrixRef>)>;
	using ChartFunction =
		std::function<bool(const Eigen::Isometry3d&, Eigen::Ref<Eigen::VectorXd>, std::optional<SE3::MatrixRef>)>;

	MPolynomial(const MPolynomial& other) = default;
	MPolynomial& operator=(const MPolynomial& other) = default;
	virtual ~MPolynomial() = default;

	/// The pose at t; false outside the domain (pose untouched) or when the
	/// coordinates there cannot be turned into a pose.
	virtual bool value(double t, Eigen::Isometry3d& pose) const;
	virtual std::size_t codomainDimension() const;

	std::size_t numberOfPoints() const { return poses.size(); }
	/// The chart coordinates, brought up to date with the poses first; for callers
	/// that evaluate the coordinates themselves (e.g. many samples in a row).
	const Polynomial& upToDateCoordinates() const;

	mutable bool posesModified = false;
	mutable Polynomial coordinates;
	std::vector<Eigen::Isometry3d> poses;
	ParametrizationFunction parametrizationFunction;
	ChartFunction chartFunction;

protected:
	/// Takes the coordinates over; the poses start as identities for the derived
	/// class to fill.
	MPolynomial(Polynomial coordinates, ParametrizationFunction parametrization, ChartFunction chart);
	/// The coordinates from the poses, if the poses were written since the last time.
	void updateCoordinates() const;
};

}  // namespace Kestrova::Robotics::MotionPlanning
