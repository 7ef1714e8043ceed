/*
 * Builds pose polynomials on a six-dimensional coordinate polynomial. Every constructor funnels
 * into the one taking coordinates, which hands the chart and parametrization to the base class and
 * then fills the cached poses point by point. The random factories go the other way: they write
 * poses and flag them as modified.
 */
#include "Source/MotionPlanning/PolynomialSE3.h"

#include <utility>

namespace Kestrova::Robotics::MotionPlanning::SE3 {

namespace {

bool parametrizationOf(const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Isometry3d& pose, std::optional<MatrixRef> J)
{
	return parametrization(x, pose, J);
}

bool chartOf(const Eigen::Isometry3d& pose, Eigen::Ref<Eigen::VectorXd> out, std::optional<MatrixRef> J)
{
	return chart(pose, out, J);
}

}  // namespace

PolynomialSE3::PolynomialSE3(const IntervalPartitionXd& partition, std::size_t nglp)
	: PolynomialSE3(Polynomial(partition, nglp, 6))
{}

PolynomialSE3::PolynomialSE3(std::size_t nIntervals, std::size_t nglp)
	: PolynomialSE3(Polynomial(nIntervals, nglp, 6))
{}

PolynomialSE3::PolynomialSE3(Polynomial&& coordinates)
	: MPolynomial<Eigen::Isometry3d>(std::move(coordinates), parametrizationOf, chartOf)
{
	posesFromCoordinates();
}

PolynomialSE3::~PolynomialSE3() = default;

PolynomialSE3 PolynomialSE3::random(std::size_t nIntervals, std::size_t nglp)
{
	PolynomialSE3 result(nIntervals, nglp);
	// The flag is set before the poses are overwritten, so the still-zero coordinates are not
	// treated as matching the new poses.
	result.posesModified = true;
	for (Eigen::Isometry3d& pose : result.poses)
	{
		pose = SE3::random();
	}
	return result;
}

PolynomialSE3 PolynomialSE3::random(const IntervalPartitionXd& partition, std::size_t nglp)
{
	PolynomialSE3 result = random(partition.size(), nglp);
	// Only the partition is replaced. The sizes already agree, because the poses were created for
	// partition.size() sub-intervals.
	result.coordinates.intervalPartition() = partition;
	return result;
}

void PolynomialSE3::posesFromCoordinates()
{
	for (std::size_t k = 0; k < poses.size(); ++k)
	{
		// The pose is reset first because parametrization writes nothing when it refuses an angle.
		// A refused point therefore keeps the identity, not a stale pose.
		poses[k] = Eigen::Isometry3d::Identity();
		if (const auto point = coordinates.point(k))
		{
			parametrizationFunction(*point, poses[k], std::nullopt);
		}
	}
}

}  // namespace Kestrova::Robotics::MotionPlanning::SE3
