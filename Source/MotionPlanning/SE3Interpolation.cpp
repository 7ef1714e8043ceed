/*
 * Turns an ordered pose list into a pose polynomial. Each pose is charted to six coordinates, a
 * waypoint interpolation fits a coordinate polynomial, and the result is wrapped as a
 * PolynomialSE3. The public interpolations differ only in the captureless lambda they pass as the
 * coordinate step. The two optimal variants return nothing without trying.
 */
#include "Source/MotionPlanning/SE3Interpolation.h"

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/WaypointInterpolation.h"

#include <utility>

namespace Kestrova::Robotics::MotionPlanning::SE3 {

namespace {

using CoordinateInterpolation = std::optional<Polynomial> (*)(std::vector<Eigen::VectorXd>);

std::optional<PolynomialSE3> interpolateOnChart(Poses poses, CoordinateInterpolation interpolation)
{
	if (poses.size() < 2)
	{
		return std::nullopt;
	}
	std::optional<std::vector<Eigen::VectorXd>> coordinates = toCoordinates(std::move(poses));
	if (!coordinates)
	{
		return std::nullopt;
	}
	std::optional<Polynomial> polynomial = interpolation(std::move(*coordinates));
	if (!polynomial)
	{
		Log::log(Log::Error, "", "Failed to compute broken lines");
		return std::nullopt;
	}
	// The constructor fills the cached poses from the coordinates. A point whose rotation vector
	// reaches largestRotationAngle keeps the identity pose.
	return PolynomialSE3(std::move(*polynomial));
}

}  // namespace

std::optional<std::vector<Eigen::VectorXd>> toCoordinates(Poses poses)
{
	if (poses.size() < 2)
	{
		return std::nullopt;
	}
	std::vector<Eigen::VectorXd> coordinates;
	coordinates.reserve(poses.size());
	Eigen::VectorXd x(6);
	for (const Eigen::Isometry3d& pose : poses)
	{
		// chart returns true for every pose, so this check catches non-finite coordinates, which
		// come from NaN or infinite entries in the pose.
		if (!chart(pose, x) || !x.allFinite())
		{
			Log::log(Log::Error, "", "Failed to convert waypoint to coordinates");
			return std::nullopt;
		}
		coordinates.push_back(x);
	}
	return coordinates;
}

std::optional<PolynomialSE3> brokenLines(Poses poses)
{
	return interpolateOnChart(
		std::move(poses), [](std::vector<Eigen::VectorXd> x) { return MotionPlanning::brokenLines(std::move(x)); });
}

std::optional<PolynomialSE3> subOptimalC2BSpline(Poses poses)
{
	return interpolateOnChart(std::move(poses), [](std::vector<Eigen::VectorXd> x) {
		// The std::nullopt arguments leave the interpolation's optional settings at their
		// defaults.
		return MotionPlanning::subOptimalC2BSpline(std::move(x), std::nullopt, std::nullopt);
	});
}

std::optional<PolynomialSE3> subOptimalC4BSpline(Poses poses)
{
	return interpolateOnChart(std::move(poses), [](std::vector<Eigen::VectorXd> x) {
		return MotionPlanning::subOptimalC4BSpline(std::move(x), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
	});
}

std::optional<PolynomialSE3> optimalC2MinVelOnChart(Poses /*poses*/)
{
	return std::nullopt;
}

std::optional<PolynomialSE3> optimalC4MinVelJerkOnChart(Poses /*poses*/, double /*k*/)
{
	return std::nullopt;
}

}  // namespace Kestrova::Robotics::MotionPlanning::SE3
