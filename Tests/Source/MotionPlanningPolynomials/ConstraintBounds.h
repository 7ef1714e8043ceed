#pragma once

#include <gtest/gtest.h>

#include <Eigen/Core>

#include "Source/MotionPlanning/Optimization/Constraints.h"

namespace Kestrova {
namespace Testing {

/// The upper or lower bounds of constraints, as they report them.
inline Eigen::VectorXd bounds(const Robotics::MotionPlanning::Optimization::Constraints& c, bool upper)
{
	Eigen::VectorXd out(c.codomainDimension());
	EXPECT_TRUE(
		upper ? c.upperBoundsValue(Eigen::Ref<Eigen::VectorXd>(out)) : c.lowerBoundsValue(Eigen::Ref<Eigen::VectorXd>(out)));
	return out;
}

}  // namespace Testing
}  // namespace Kestrova
