/*
 * Evaluates a pose-valued trajectory whose chart coordinates are brought up to date with its poses
 * lazily. Both value and upToDateCoordinates call updateCoordinates first. When posesModified is
 * set, it rewrites each coordinate point from its pose through the chart function, then clears the
 * flag. value then evaluates the six-entry coordinate vector at t and turns it into a pose with
 * the parametrization function.
 */
#include "Source/MotionPlanning/MPolynomialIsometry3d.h"

#include <utility>

namespace Kestrova::Robotics::MotionPlanning {

MPolynomial<Eigen::Isometry3d>::MPolynomial(Polynomial coordinates, ParametrizationFunction parametrization, ChartFunction chart)
	: coordinates(std::move(coordinates))
	, poses(this->coordinates.numberOfPoints(), Eigen::Isometry3d::Identity())
	, parametrizationFunction(std::move(parametrization))
	, chartFunction(std::move(chart))
{}

bool MPolynomial<Eigen::Isometry3d>::value(double t, Eigen::Isometry3d& pose) const
{
	updateCoordinates();
	Eigen::Matrix<double, 6, 1> x;
	if (!coordinates.value(t, x))
	{
		return false;
	}
	return parametrizationFunction(x, pose, std::nullopt);
}

const Polynomial& MPolynomial<Eigen::Isometry3d>::upToDateCoordinates() const
{
	updateCoordinates();
	return coordinates;
}

std::size_t MPolynomial<Eigen::Isometry3d>::codomainDimension() const
{
	return coordinates.codomainDimension();
}

void MPolynomial<Eigen::Isometry3d>::updateCoordinates() const
{
	if (posesModified)
	{
		for (std::size_t k = 0; k < poses.size(); ++k)
		{
			// Points the polynomial does not return are left unchanged.
			if (auto point = coordinates.point(k))
			{
				chartFunction(poses[k], *point, std::nullopt);
			}
		}
	}
	posesModified = false;
}

}  // namespace Kestrova::Robotics::MotionPlanning
