/*
 * Tests RobotState on its own: joint counts checked against the model, the frames it answers
 * without an instance, the neutral state, how reported Cartesian frames combine with the
 * instance's flange_T_effector override, world poses placed by the base pose, and caching of
 * forward kinematics across copies, assignment and clearCachedCartesianState(). States wrap a
 * RobotInstance around a RuntimeFixtures model, with jointsAt() giving measured positions and
 * reported() the frames a driver would send. posesNear() compares poses within a tolerance rather
 * than exactly.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Host/Core/DateTime.h"
#include "Host/Core/Log.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::pandaHandPose;
using Testing::posesNear;
using Testing::skewPose;

// Only the measured positions are filled; every other field keeps JointState's defaults.
JointState jointsAt(const Eigen::VectorXd& positions)
{
	JointState state;
	state.position.measured = positions;
	return state;
}

// Each given pose becomes a pose-only CartesianQuantities; an absent argument leaves that frame
// unset.
CartesianFrames reported(const std::optional<Eigen::Isometry3d>& flange, const std::optional<Eigen::Isometry3d>& effector)
{
	CartesianFrames frames;
	if (flange)
		frames.flange = CartesianQuantities{*flange, std::nullopt, std::nullopt};
	if (effector)
		frames.effector = CartesianQuantities{*effector, std::nullopt, std::nullopt};
	return frames;
}

TEST(RobotStateTest, AWrongJointCountIsReportedAndItsKinematicsFailOnEveryCall)
{
	const auto instance = std::make_shared<const RobotInstance>(Testing::customModelWithoutFlange());
	Log::ScopedCapture capture(Log::Debug);
	// Three joints against a two-joint model: the constructor logs the mismatch but still keeps
	// the timestamps 5 and 6.
	const RobotState state(instance, jointsAt(Eigen::VectorXd::Zero(3)), std::nullopt, 5, 6);
	EXPECT_TRUE(capture->contains(Log::Error, "RobotState", "Number of joints 3 does not agree with robot model (2)"));
	EXPECT_FALSE(state.cartesianState().has_value());
	EXPECT_FALSE(state.cartesianState().has_value());
	// Two calls give two failure messages: a failed computation is not cached but retried on every
	// call.
	EXPECT_EQ(capture->countContaining("Computing the forward kinematics failed"), 2u);
	EXPECT_EQ(state.deviceTimestamp, 5u);
	EXPECT_EQ(state.hostTimestamp, 6u);
}

TEST(RobotStateTest, WithoutInstanceOnlyWorldAndReportedFlangeAnswer)
{
	Log::ScopedCapture capture(Log::Debug);
	const Eigen::Isometry3d flange = skewPose(0.3, {1, 2, 3});
	// With a null instance the reported flange is returned as given, while the effector, base,
	// flange and effector world frames and named links are empty; World alone answers, as the
	// identity.
	const RobotState state(nullptr, jointsAt(Eigen::VectorXd::Zero(7)), reported(flange, std::nullopt), 0, 0);
	EXPECT_TRUE(capture->contains(Log::Error, "RobotState", "Null robot model passed to the constructor!"));
	EXPECT_FALSE(state.cartesianState().has_value());
	EXPECT_TRUE(capture->contains(Log::Error, "RobotState", "Missing robot model, can't compute forward kinematics"));
	EXPECT_TRUE(posesNear(flange, *state.base_T_flange()));
	EXPECT_FALSE(state.base_T_effector().has_value());
	EXPECT_TRUE(state.world_T_refFrame(ReferenceFrame::World)->isApprox(Eigen::Isometry3d::Identity()));
	for (auto frame : {ReferenceFrame::Base, ReferenceFrame::Flange, ReferenceFrame::Effector})
		EXPECT_FALSE(state.world_T_refFrame(frame).has_value());
	EXPECT_FALSE(state.world_T_namedLink("panda_link0").has_value());
}

TEST(RobotStateTest, NeutralStateIsTheMiddleOfTheRangesAtTimeZero)
{
	const auto model = Testing::pandaHandModel();
	const auto instance = std::make_shared<const RobotInstance>(model);
	// The one-argument constructor gives the model's middle joint values, zero timestamps and no
	// reported frames.
	const RobotState neutral(instance);
	EXPECT_TRUE(neutral.jointState.position.measured.isApprox(model->validJointState(RobotModel::Middle).position.measured));
	EXPECT_EQ(neutral.deviceTimestamp, 0u);
	EXPECT_EQ(neutral.hostTimestamp, 0u);
	EXPECT_FALSE(neutral.cartesianFrames.has_value());

	const auto before = DateTime::currentMillisecondsSinceEpochUtc();
	// Without timestamps both are taken from the clock, so they fall between before and after.
	const RobotState now(instance, neutral.jointState);
	const auto after = DateTime::currentMillisecondsSinceEpochUtc();
	EXPECT_GE(now.deviceTimestamp, before);
	EXPECT_LE(now.hostTimestamp, after);
}

// M is the nominal flange_T_effector of the Panda with hand (not the identity),
// O the instance's override. A reported effector is the driver's effector, the
// override already applied: it is taken as it stands, never offset again.
TEST(RobotStateTest, EffectorFromReportedFramesAppliesTheOverrideOnce)
{
	const auto model = Testing::pandaHandModel();
	const auto instance = std::make_shared<RobotInstance>(model);
	const Eigen::Isometry3d M = model->flange_T_effector();
	const Eigen::Isometry3d O = skewPose(0.4, {5, -7, 30});
	const Eigen::Isometry3d F = skewPose(-0.2, {400, 100, 500});
	const Eigen::Isometry3d E = skewPose(0.9, {410, 90, 600});
	const auto q = pandaHandPose();
	ASSERT_FALSE(M.isApprox(Eigen::Isometry3d::Identity()));

	struct Case
	{
		const char* name;
		std::optional<Eigen::Isometry3d> override;
		std::optional<Eigen::Isometry3d> flange;
		std::optional<Eigen::Isometry3d> effector;
		Eigen::Isometry3d expected;
	};
	// Traced: with only a flange reported the effector is F, or F*O with an override; with an
	// effector reported it is E whatever the override, even one equal to the nominal M.
	const std::vector<Case> cases = {
		{"flange only, no override", std::nullopt, F, std::nullopt, F},
		{"flange only, override", O, F, std::nullopt, F * O},
		{"effector, no override", std::nullopt, F, E, E},
		{"effector, override", O, F, E, E},
		{"effector, override equal to nominal", M, std::nullopt, E, E},
	};
	for (const auto& c : cases)
	{
		// The same instance serves every case; each sets its override first, nullopt for the cases
		// without one.
		instance->set_flange_T_effector_override(c.override);
		const RobotState state(instance, jointsAt(q), reported(c.flange, c.effector), 0, 0);
		EXPECT_TRUE(posesNear(c.expected, *state.base_T_effector())) << c.name;
	}

	// From the kinematics: the nominal effector, with the override in place of M.
	instance->set_flange_T_effector_override(O);
	// Without reported frames the flange comes from forward kinematics and the effector is that
	// flange times O, the override standing in for M rather than added to it.
	const RobotState computed(instance, jointsAt(q));
	const auto kinematics = model->forwardKinematics(q);
	ASSERT_TRUE(kinematics.has_value());
	EXPECT_TRUE(posesNear(*kinematics->base_T_flange, *computed.base_T_flange()));
	EXPECT_TRUE(posesNear(*kinematics->base_T_flange * O, *computed.base_T_effector()));
}

TEST(RobotStateTest, WorldPosesArePlacedByTheBasePose)
{
	const auto model = Testing::pandaHandModel();
	const auto instance = std::make_shared<RobotInstance>(model);
	const Eigen::Isometry3d W = skewPose(1.1, {1000, -200, 50});
	instance->set_world_T_base(W);
	const RobotState state(instance, jointsAt(pandaHandPose()));

	// Each frame is the base pose W times its base-relative pose, and World stays the identity
	// whatever W is.
	EXPECT_TRUE(state.world_T_refFrame(ReferenceFrame::World)->isApprox(Eigen::Isometry3d::Identity()));
	EXPECT_TRUE(posesNear(W, *state.world_T_refFrame(ReferenceFrame::Base)));
	EXPECT_TRUE(posesNear(W * *state.base_T_flange(), *state.world_T_refFrame(ReferenceFrame::Flange)));
	EXPECT_TRUE(posesNear(W * *state.base_T_effector(), *state.world_T_refFrame(ReferenceFrame::Effector)));
	EXPECT_TRUE(posesNear(W * *state.cartesianState()->base_T_namedLink("panda_link4"), *state.world_T_namedLink("panda_link4")));
	// An unnamed ReferenceFrame value and an unknown link both give empty results.
	EXPECT_FALSE(state.world_T_refFrame(static_cast<ReferenceFrame>(4)).has_value());
	EXPECT_FALSE(state.world_T_namedLink("no such link").has_value());
}

TEST(RobotStateTest, WithoutFlangeNameTheFlangeIsEmpty)
{
	const auto instance = std::make_shared<const RobotInstance>(Testing::customModelWithoutFlange());
	// The custom model names no flange, so kinematics succeed with an empty flange yet still give
	// an effector.
	const RobotState state(instance, jointsAt(Eigen::Vector2d(0.5, 10.0)));
	ASSERT_TRUE(state.cartesianState().has_value());
	EXPECT_FALSE(state.base_T_flange().has_value());
	EXPECT_TRUE(state.base_T_effector().has_value());
}

// The cache holds the kinematics of the first call: a later change of the
// instance's override does not reach a state (or a copy of it) computed before.
TEST(RobotStateTest, KinematicsAreComputedOnceAndTravelWithCopies)
{
	const auto instance = std::make_shared<RobotInstance>(Testing::pandaHandModel());
	const RobotState state(instance, jointsAt(pandaHandPose()));
	const auto first = state.cartesianState();
	ASSERT_TRUE(first.has_value());

	// The override changes after the first computation; copies made afterwards still carry the
	// pose cached before.
	instance->set_flange_T_effector_override(skewPose(0.5, {0, 0, 100}));
	const RobotState copy(state);
	RobotState assigned(instance);
	assigned = state;
	for (const RobotState* s : std::vector<const RobotState*>{&state, &copy, &assigned})
		EXPECT_TRUE(posesNear(*first->base_T_effector, *s->cartesianState()->base_T_effector));

	// A new state computes with the new override and so differs from the cached pose.
	const RobotState fresh(instance, jointsAt(pandaHandPose()));
	EXPECT_FALSE(posesNear(*first->base_T_effector, *fresh.cartesianState()->base_T_effector));
}

// Assignment keeps the storage of the target's kinematics, never their values: a
// state assigned from one without kinematics, or refilled and cleared, computes its own.
TEST(RobotStateTest, AssignedOrRefilledStatesComputeTheirOwnKinematics)
{
	const auto instance = std::make_shared<RobotInstance>(Testing::pandaHandModel());
	Eigen::VectorXd moved = pandaHandPose();
	moved(0) += 0.5;
	const RobotState computed(instance, jointsAt(pandaHandPose()));
	ASSERT_TRUE(computed.cartesianState().has_value());
	const RobotState plain(instance, jointsAt(moved));
	const auto expected = RobotState(instance, jointsAt(moved)).cartesianState();
	ASSERT_TRUE(expected.has_value());

	RobotState assigned(instance);
	// Assigning computed and then plain must not leave computed's cached pose behind: plain had
	// none, so assigned computes its own for moved.
	assigned = computed;
	assigned = plain;
	EXPECT_TRUE(posesNear(*expected->base_T_effector, *assigned.cartesianState()->base_T_effector));

	RobotState refilled(computed);
	refilled.jointState.position.measured = moved;
	// The cache is cleared after the positions change, so both the copy and the original compute
	// the pose for moved.
	refilled.clearCachedCartesianState();
	const RobotState copyOfRefilled(refilled);
	EXPECT_TRUE(posesNear(*expected->base_T_effector, *copyOfRefilled.cartesianState()->base_T_effector));
	EXPECT_TRUE(posesNear(*expected->base_T_effector, *refilled.cartesianState()->base_T_effector));
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
