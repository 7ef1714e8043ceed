/*
 * Checks the fallback accessors of the joint and Cartesian quantity types, and the link-pose
 * lookup of the Cartesian arm state. desiredOrMeasured never looks at commanded.
 * commandedOrDesiredOrMeasured takes the first present value of commanded, desired and measured.
 * The lookup returns the first exact, case-sensitive name match in linkPoses.
 */
#include <gtest/gtest.h>

#include "Source/Common/CartesianQuantities.h"
#include "Source/Common/JointQuantities.h"
#include "Source/Common/RobotArmCartesianState.h"

namespace Kestrova {
namespace Robotics {
namespace {

// A pure X translation, so each candidate pose differs in a single number and isApprox shows which
// input an accessor chose.
Eigen::Isometry3d translation(double x)
{
	return Eigen::Isometry3d(Eigen::Translation3d(x, 0, 0));
}

TEST(JointQuantitiesTest, AccessorsPreferCommandedThenDesiredThenMeasured)
{
	const Eigen::VectorXd measured = Eigen::VectorXd::Constant(2, 1.0);
	const Eigen::VectorXd desired = Eigen::VectorXd::Constant(2, 2.0);
	const Eigen::VectorXd commanded = Eigen::VectorXd::Constant(2, 3.0);

	JointQuantities onlyMeasured{measured, std::nullopt, std::nullopt};
	EXPECT_EQ(onlyMeasured.desiredOrMeasured(), measured);
	EXPECT_EQ(onlyMeasured.commandedOrDesiredOrMeasured(), measured);

	JointQuantities withDesired{measured, desired, std::nullopt};
	EXPECT_EQ(withDesired.desiredOrMeasured(), desired);
	EXPECT_EQ(withDesired.commandedOrDesiredOrMeasured(), desired);

	JointQuantities all{measured, desired, commanded};
	EXPECT_EQ(all.desiredOrMeasured(), desired);
	EXPECT_EQ(all.commandedOrDesiredOrMeasured(), commanded);

	// With commanded set and desired absent, desiredOrMeasured skips commanded and falls back to
	// measured.
	JointQuantities commandedOnly{measured, std::nullopt, commanded};
	EXPECT_EQ(commandedOnly.desiredOrMeasured(), measured);
	EXPECT_EQ(commandedOnly.commandedOrDesiredOrMeasured(), commanded);
}

TEST(CartesianQuantitiesTest, AccessorsPreferCommandedThenDesiredThenMeasured)
{
	CartesianQuantities quantities{translation(1), std::nullopt, std::nullopt};
	EXPECT_TRUE(quantities.desiredOrMeasured().isApprox(translation(1)));
	// Commanded is set before desired to show that desiredOrMeasured keeps returning measured
	// until desired itself is assigned.
	quantities.commanded = translation(3);
	EXPECT_TRUE(quantities.desiredOrMeasured().isApprox(translation(1)));
	EXPECT_TRUE(quantities.commandedOrDesiredOrMeasured().isApprox(translation(3)));
	quantities.desired = translation(2);
	EXPECT_TRUE(quantities.desiredOrMeasured().isApprox(translation(2)));
	EXPECT_TRUE(quantities.commandedOrDesiredOrMeasured().isApprox(translation(3)));
}

TEST(RobotArmCartesianStateTest, NamedLinkIsTheFirstExactMatch)
{
	RobotArmCartesianState state;
	EXPECT_FALSE(state.base_T_namedLink("link").has_value());

	// Two entries share the name link, and the expected pose 1 shows that the first one wins.
	// base_T_flange is set so the lookup of flange proves that only linkPoses is searched.
	state.linkPoses = {{"base", translation(0)}, {"link", translation(1)}, {"link", translation(2)}};
	state.base_T_flange = translation(7);
	ASSERT_TRUE(state.base_T_namedLink("link").has_value());
	EXPECT_TRUE(state.base_T_namedLink("link")->isApprox(translation(1)));
	// A different case and a prefix both miss, so names must match exactly.
	EXPECT_FALSE(state.base_T_namedLink("Link").has_value());
	EXPECT_FALSE(state.base_T_namedLink("lin").has_value());
	EXPECT_FALSE(state.base_T_namedLink("flange").has_value());
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
