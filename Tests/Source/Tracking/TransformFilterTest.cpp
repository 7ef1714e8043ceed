/*
 * Tests the three CartesianTransformFilter kinds. Each takes a reference and a current pose:
 * compute gives the motion between them, or nothing until both are set, and computeAndApply
 * applies that motion to a pose. setScaling scales the translation with its first vector and the
 * rotation angle with its second. TCP, world and translation-only filters differ in the frame of
 * the motion and in whether rotation is kept.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <Eigen/Geometry>

#include "Source/Tracking/TCPTransformFilter.h"
#include "Source/Tracking/TranslationTransformFilter.h"
#include "Source/Tracking/WorldTransformFilter.h"

namespace Kestrova {
namespace Robotics {
namespace {

Eigen::Isometry3d pose(double angle, const Eigen::Vector3d& axis, const Eigen::Vector3d& translation)
{
	Eigen::Isometry3d result = Eigen::Isometry3d::Identity();
	result.linear() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
	result.translation() = translation;
	return result;
}

std::vector<std::unique_ptr<CartesianTransformFilter>> allFilters()
{
	std::vector<std::unique_ptr<CartesianTransformFilter>> filters;
	filters.push_back(std::make_unique<TCPTransformFilter>());
	filters.push_back(std::make_unique<WorldTransformFilter>());
	filters.push_back(std::make_unique<TranslationTransformFilter>());
	return filters;
}

// Rotations about oblique axes, so a wrong frame or wrong order of products would show in the
// results.
const Eigen::Isometry3d reference = pose(0.3, {1, 2, 3}, {10, 20, 30});
const Eigen::Isometry3d current = pose(0.8, {-1, 0.5, 2}, {15, 18, 41});

TEST(TransformFilter, NothingUntilBothPosesAreSet)
{
	for (auto& filter : allFilters())
	{
		EXPECT_FALSE(filter->compute());
		filter->setReference(reference);
		EXPECT_FALSE(filter->computeAndApply(current));
		filter->setCurrent(current);
		EXPECT_TRUE(filter->compute());
		filter->reset();
		EXPECT_FALSE(filter->reference());
		EXPECT_FALSE(filter->compute());
	}
}

TEST(TransformFilter, UnscaledMotionIsReproduced)
{
	TCPTransformFilter tcp;
	tcp.setReference(reference);
	tcp.setCurrent(current);
	// Applying the TCP motion to the reference pose gives back current.
	EXPECT_TRUE(tcp.computeAndApply(reference)->isApprox(current, 1e-12));

	// In the world frame: from a quarter turn about z at (10, 20, 30) to a half
	// turn at (15, 18, 41) is a quarter turn and a shift of (5, -2, 11); applied
	// to the reference it turns (10, 20, 30) to (-20, 10, 30) and shifts it.
	WorldTransformFilter world;
	world.setReference(pose(M_PI / 2, Eigen::Vector3d::UnitZ(), {10, 20, 30}));
	world.setCurrent(pose(M_PI, Eigen::Vector3d::UnitZ(), {15, 18, 41}));
	const Eigen::Isometry3d d = *world.compute();
	// The expected rotation is Rz(90°), the quarter turn from the reference to current.
	EXPECT_TRUE(d.linear().isApprox((Eigen::Matrix3d() << 0, -1, 0, 1, 0, 0, 0, 0, 1).finished(), 1e-12));
	EXPECT_TRUE(d.translation().isApprox(Eigen::Vector3d(5, -2, 11)));
	EXPECT_TRUE(world.computeAndApply(pose(M_PI / 2, Eigen::Vector3d::UnitZ(), {10, 20, 30}))
					->isApprox(pose(M_PI, Eigen::Vector3d::UnitZ(), {-15, 8, 41}), 1e-12));

	TranslationTransformFilter translation;
	translation.setReference(reference);
	translation.setCurrent(current);
	// Rotation is dropped; the translation is current minus reference: (15-10, 18-20, 41-30) = (5,
	// -2, 11).
	EXPECT_TRUE(translation.compute()->linear().isIdentity());
	const Eigen::Isometry3d moved = *translation.computeAndApply(Eigen::Isometry3d::Identity());
	EXPECT_TRUE(moved.translation().isApprox(Eigen::Vector3d(5, -2, 11)));
}

TEST(TransformFilter, ZeroFactorsRemoveTheirComponent)
{
	for (auto& filter : allFilters())
	{
		filter->setReference(reference);
		filter->setCurrent(current);
		// A zero translation factor on z zeroes z of the motion; zero rotation factors leave an
		// identity rotation.
		filter->setScaling(Eigen::Vector3d(1, 1, 0), Eigen::Vector3d::Ones());
		EXPECT_EQ(filter->compute()->translation().z(), 0.0);
		filter->setScaling(Eigen::Vector3d::Ones(), Eigen::Vector3d::Zero());
		EXPECT_TRUE(filter->compute()->linear().isApprox(Eigen::Matrix3d::Identity(), 1e-12));
		EXPECT_EQ(filter->compute()->matrix().row(3), Eigen::RowVector4d(0, 0, 0, 1));
	}
	// Half the angle about a single axis is half the rotation.
	TCPTransformFilter half;
	half.setReference(Eigen::Isometry3d::Identity());
	half.setCurrent(pose(0.6, Eigen::Vector3d::UnitZ(), Eigen::Vector3d::Zero()));
	half.setScaling(Eigen::Vector3d::Ones(), Eigen::Vector3d::Constant(0.5));
	// A turn of 0.6 about z scaled by 0.5 gives a turn of 0.3 about z.
	EXPECT_TRUE(half.compute()->isApprox(pose(0.3, Eigen::Vector3d::UnitZ(), Eigen::Vector3d::Zero()), 1e-12));
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
