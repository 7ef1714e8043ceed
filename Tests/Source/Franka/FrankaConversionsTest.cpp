/*
 * Checks the conversions between libfranka's types and the program's own. A column-major 4×4 pose
 * array in metres becomes an Eigen isometry in millimetres and converts back unchanged, and a
 * joint vector is cut to seven entries. A whole franka::RobotState becomes a RobotState with
 * flange and effector frames. Four cases of flange-to-end-effector transform and effector override
 * are run through frankaRobotStateToRobotState, and updateRobotStateFromFranka must give the same
 * result on a state built earlier.
 */
#include <gtest/gtest.h>

#include "Source/Franka/FrankaConversions.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/Runtime/RobotInstance.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

// Eigen::Matrix4d is column-major by default, so element i is row i mod 4, column i div 4; the
// translation lands in elements 12 to 14 and keeps its metres.
std::array<double, 16> columnMajor(const Eigen::Isometry3d& metres)
{
	std::array<double, 16> values{};
	Eigen::Map<Eigen::Matrix4d>(values.data()) = metres.matrix();
	return values;
}

// The axis is normalized here, so a non-unit axis such as (1, 2, 3) can be passed; the angle is in
// radians.
Eigen::Isometry3d pose(double angle, const Eigen::Vector3d& axis, const Eigen::Vector3d& translation)
{
	Eigen::Isometry3d transform = Eigen::Isometry3d::Identity();
	transform.linear() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
	transform.translation() = translation;
	return transform;
}

bool near(const Eigen::Isometry3d& a, const Eigen::Isometry3d& b, double tolerance = 1e-9)
{
	// isApprox is a relative test and can fail when both matrices are close to zero, so an
	// absolute bound on the largest entry difference is also accepted.
	return a.matrix().isApprox(b.matrix(), tolerance) || (a.matrix() - b.matrix()).cwiseAbs().maxCoeff() < tolerance;
}

TEST(FrankaConversions, PosesAndJointCommands)
{
	// Element i of the array is row i mod 4, column i div 4; translations are metres there.
	const Eigen::Isometry3d metres = pose(0.3, Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0.5, -0.25, 0.1));
	const std::array<double, 16> array = columnMajor(metres);
	const Eigen::Isometry3d millimetres = frankaPoseToIsom3(array);
	// The conversion scales only the translation: 0.5 m becomes 500 mm, and so on.
	EXPECT_TRUE(millimetres.translation().isApprox(Eigen::Vector3d(500, -250, 100)));
	EXPECT_TRUE(millimetres.linear().isApprox(metres.linear()));
	// Element 6 is row 2, column 1, a rotation entry, which the millimetre scaling must leave
	// untouched.
	EXPECT_DOUBLE_EQ(millimetres.matrix()(2, 1), array[6]);
	// Back to metres: dividing 500 mm by 1000 must give 0.5 to within 1e-15, so the round trip is
	// exact up to rounding.
	const std::array<double, 16> back = isom3ToFrankaPose(millimetres);
	for (int i = 0; i < 16; ++i)
		EXPECT_NEAR(back[i], array[i], 1e-15) << i;
	EXPECT_EQ(back[15], 1.0);

	Eigen::VectorXd joints(8);
	joints << 1, 2, 3, 4, 5, 6, 7, 8;
	// An eight-entry vector is accepted and only its first seven entries are used; the eighth is
	// dropped.
	EXPECT_EQ(jointPositionToFrankaJointPosition(joints).q, (std::array<double, 7>{{1, 2, 3, 4, 5, 6, 7}}));
	// Fewer than seven entries cannot fill the command and must throw.
	EXPECT_THROW(jointPositionToFrankaJointPosition(Eigen::VectorXd::Zero(6)), std::invalid_argument);
	// The Duration's count is passed through unchanged as the timestamp.
	EXPECT_EQ(frankaTimeToTimestamp(franka::Duration(1234)), 1234u);
}

TEST(FrankaConversions, RobotStateFlangeAndEffectorPoses)
{
	// The Panda model must be registered before frankaPandaArmRobotModel() is used.
	Testing::registerPandaOnce();
	auto instance = std::make_shared<RobotInstance>(frankaPandaArmRobotModel());

	// Measured, desired and commanded end-effector poses, each with its own rotation and
	// translation, so a mix-up between them shows.
	const Eigen::Isometry3d O_T_EE = pose(0.4, Eigen::Vector3d(0, 1, 1), Eigen::Vector3d(0.4, 0.1, 0.5));
	const Eigen::Isometry3d O_T_EE_d = pose(0.2, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0.3, 0.0, 0.6));
	const Eigen::Isometry3d O_T_EE_c = pose(0.1, Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(0.2, 0.2, 0.2));
	struct Case
	{
		const char* name;
		Eigen::Isometry3d F_T_EE;  // metres
		std::optional<Eigen::Isometry3d> override;  // millimetres
		/// The measured flange pose (mm) and the effector pose in the flange frame.
		Eigen::Isometry3d expectedMeasuredFlange;
		Eigen::Isometry3d expectedFlange_T_effector;
	};
	const auto mm = [](Eigen::Isometry3d metresPose) {
		metresPose.translation() *= 1000.0;
		return metresPose;
	};
	const Eigen::Isometry3d down100 = pose(0, Eigen::Vector3d::UnitZ(), Eigen::Vector3d(0, 0, 0.1));
	const Eigen::Isometry3d up50mm = pose(0, Eigen::Vector3d::UnitZ(), Eigen::Vector3d(0, 0, 50));
	// The flange comes from O_T_EE and F_T_EE only. With F_T_EE at +0.1 m along z, the flange is
	// O_T_EE (in mm) moved by −100 mm along z. The override does not move the flange; it becomes
	// the effector pose in the flange frame.
	const std::vector<Case> cases = {
		{"no end effector, no override", Eigen::Isometry3d::Identity(), std::nullopt, mm(O_T_EE), Eigen::Isometry3d::Identity()},
		{"end effector 0.1 m along z", down100, std::nullopt,
			mm(O_T_EE) * pose(0, Eigen::Vector3d::UnitZ(), Eigen::Vector3d(0, 0, -100)), Eigen::Isometry3d::Identity()},
		{"override 50 mm along z", Eigen::Isometry3d::Identity(), up50mm, mm(O_T_EE), up50mm},
		{"both", down100, up50mm, mm(O_T_EE) * pose(0, Eigen::Vector3d::UnitZ(), Eigen::Vector3d(0, 0, -100)), up50mm},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Set on every pass, so a nullopt case clears the override left by the case before.
		instance->set_flange_T_effector_override(c.override);
		franka::RobotState state;
		state.O_T_EE = columnMajor(O_T_EE);
		state.O_T_EE_d = columnMajor(O_T_EE_d);
		state.O_T_EE_c = columnMajor(O_T_EE_c);
		state.F_T_EE = columnMajor(c.F_T_EE);
		state.q = {{0.1, 0.2, 0.3, -1.4, 0.5, 1.6, 0.7}};
		state.q_d = {{1.1, 1.2, 1.3, -2.4, 1.5, 2.6, 1.7}};
		state.dq = {{0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07}};
		state.dq_d = {{-0.01, -0.02, -0.03, -0.04, -0.05, -0.06, -0.07}};
		state.tau_J = {{1, 2, 3, 4, 5, 6, 7}};
		state.time = franka::Duration(987654);

		const RobotState converted = frankaRobotStateToRobotState(state, instance);
		ASSERT_TRUE(converted.cartesianFrames && converted.cartesianFrames->flange && converted.cartesianFrames->effector);
		const CartesianQuantities& flange = *converted.cartesianFrames->flange;
		const CartesianQuantities& effector = *converted.cartesianFrames->effector;
		EXPECT_TRUE(near(flange.measured, c.expectedMeasuredFlange));
		// F_T_EE is inverted in millimetres, and the desired and commanded flange poses are
		// derived from O_T_EE_d and O_T_EE_c in the same way.
		const Eigen::Isometry3d EE_T_F = mm(c.F_T_EE).inverse();
		EXPECT_TRUE(near(*flange.desired, mm(O_T_EE_d) * EE_T_F));
		EXPECT_TRUE(near(*flange.commanded, mm(O_T_EE_c) * EE_T_F));
		EXPECT_TRUE(near(effector.measured, flange.measured * c.expectedFlange_T_effector));
		EXPECT_TRUE(near(*effector.desired, *flange.desired * c.expectedFlange_T_effector));
		EXPECT_TRUE(near(*effector.commanded, *flange.commanded * c.expectedFlange_T_effector));

		const JointState& joints = converted.jointState;
		EXPECT_EQ(joints.position.measured, Eigen::Map<const Eigen::VectorXd>(state.q.data(), 7));
		EXPECT_EQ(*joints.position.desired, Eigen::Map<const Eigen::VectorXd>(state.q_d.data(), 7));
		// The conversion leaves commanded joint values empty. Torque stays empty even though tau_J
		// is set.
		EXPECT_FALSE(joints.position.commanded);
		ASSERT_TRUE(joints.velocity);
		EXPECT_EQ(joints.velocity->measured, Eigen::Map<const Eigen::VectorXd>(state.dq.data(), 7));
		EXPECT_EQ(*joints.velocity->desired, Eigen::Map<const Eigen::VectorXd>(state.dq_d.data(), 7));
		EXPECT_FALSE(joints.velocity->commanded);
		EXPECT_FALSE(joints.torque);
		EXPECT_FALSE(joints.desiredTorqueWithoutGravity);
		EXPECT_EQ(converted.deviceTimestamp, 987654u);
		// The host timestamp must exceed this bound, so it cannot be the device time 987654.
		EXPECT_GT(converted.hostTimestamp, 1600000000000u);

		// Converting into a state made before gives the same result.
		RobotState reused = frankaRobotStateToRobotState(franka::RobotState{}, instance);
		// This overload takes the override directly rather than the instance. It must overwrite
		// every field of a state first filled from a default franka::RobotState.
		updateRobotStateFromFranka(reused, state, instance->flange_T_effector_override());
		EXPECT_TRUE(near(reused.cartesianFrames->effector->measured, effector.measured));
		EXPECT_EQ(*reused.jointState.velocity->desired, *joints.velocity->desired);
	}
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
