/*
 * Checks the Cartesian impedance torque controller and the planar controller that wraps it. A fake
 * dynamics model with an identity Jacobian and zero Coriolis makes joint torques read directly as
 * the effector wrench. The fixture's cycle builds a fresh controller, inits it at a state made
 * from a recipe and runs one cycle towards a world set-point. Cases trace the spring wrench
 * (stiffness times position error in metres, and the quaternion error for rotation), the damping,
 * the nullspace spring, torque-rate saturation, unsupported frames, init refusals and cycle
 * failures on missing or short vectors. The planar cases check how normal and planar stiffness
 * become the inner controller's three-axis stiffness.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Control/TorqueControllers/CartesianImpedanceController.h"
#include "Source/Control/TorqueControllers/PlanarCartesianImpedanceController.h"
#include "Tests/Source/TorqueControllers/TorqueControllerFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using namespace Testing;
using Vector6d = Eigen::Matrix<double, 6, 1>;

// Builds a 6-vector from six scalars, used for wrenches, joint velocities and torques alike.
Vector6d vector6(double a, double b, double c, double d, double e, double f)
{
	Vector6d v;
	v << a, b, c, d, e, f;
	return v;
}

// A pure rotation about z with no translation.
Eigen::Isometry3d rotationAboutZ(double angle)
{
	return Eigen::Isometry3d(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()));
}

/// Six joints and a Jacobian of identity, so that the torques are the wrench
/// itself (plus Coriolis); no saturation unless a test asks for it.
class CartesianImpedance : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Identity Jacobian: effector twist equals joint velocities and torque equals wrench,
		// entry for entry.
		dynamics.jacobian = identityJacobian(joints);
		dynamics.coriolis = Eigen::VectorXd::Zero(joints);
	}

	// Saturation is off so that expected wrenches are unclamped; stiffnesses are in N/m and
	// positions are given in mm.
	std::unique_ptr<CartesianImpedanceController::Parameters> parameters(
		ReferenceFrame frame, const Eigen::Vector3d& translational = Eigen::Vector3d(150, 150, 150)) const
	{
		auto p = std::make_unique<CartesianImpedanceController::Parameters>();
		p->saturateTau = false;
		p->referenceFrame = frame;
		p->translationalStiffness = translational;
		return p;
	}

	/// One cycle of a fresh controller started and run at the state of recipe.
	TorqueControllerOutput cycle(std::unique_ptr<CartesianImpedanceController::Parameters> p, const StateRecipe& recipe,
		const Eigen::Isometry3d& world_T_setpoint)
	{
		// A new controller per call, so no state is carried from one case to the next.
		CartesianImpedanceController controller(std::move(p), dynamics);
		const RobotState state = makeState(instance, recipe);
		// EXPECT rather than ASSERT: a failed init still runs the cycle, whose output then shows
		// the failure.
		EXPECT_TRUE(controller.init(state));
		ControlIterationInfo info;
		info.robotState = state;
		return controller(info, world_T_setpoint);
	}

	const int joints = 6;
	std::shared_ptr<RobotInstance> instance = serialArmInstance(joints);
	FakeDynamics dynamics;
};

TEST_F(CartesianImpedance, WorkedWrenches)
{
	// A base turned about a skew axis and moved, to show that only the base-relative error counts.
	const Eigen::Isometry3d skew = Eigen::Isometry3d(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, -2, 3).normalized()));
	Eigen::Isometry3d world_T_base = skew;
	world_T_base.translation() = Eigen::Vector3d(300, -200, 50);
	const Eigen::Isometry3d turned = rotationAboutZ(M_PI / 2);

	struct Case
	{
		std::string name;
		ReferenceFrame frame;
		Eigen::Vector3d translationalStiffness;
		Eigen::Isometry3d world_T_base;
		Eigen::Isometry3d base_T_effector;
		Eigen::Isometry3d base_T_setpoint;
		Vector6d expected;
	};
	// Rotational stiffness is left at its default; the rotation cases' factor of 30 is that
	// default.
	const std::vector<Case> cases = {
		// 10 mm short along x at 150 N/m: 1.5 N towards the set-point.
		{"base frame, 10 mm along x", ReferenceFrame::Base, {150, 150, 150}, Eigen::Isometry3d::Identity(),
			Eigen::Isometry3d::Identity(), translation(10, 0, 0), vector6(1.5, 0, 0, 0, 0, 0)},
		{"the base's placement does not matter", ReferenceFrame::Base, {150, 150, 150}, world_T_base, translation(100, 20, 400),
			translation(110, 20, 400), vector6(1.5, 0, 0, 0, 0, 0)},
		{"stiffness per axis", ReferenceFrame::Base, {100, 200, 300}, Eigen::Isometry3d::Identity(),
			Eigen::Isometry3d::Identity(), translation(-20, 10, 5), vector6(-2.0, 2.0, 1.5, 0, 0, 0)},
		// Turned 90 degrees about z, base x is the effector's -y: equal stiffnesses
		// give the base-frame wrench, unequal ones act along the effector's axes.
		{"effector frame, equal stiffness", ReferenceFrame::Effector, {150, 150, 150}, Eigen::Isometry3d::Identity(), turned,
			translation(10, 0, 0) * turned, vector6(1.5, 0, 0, 0, 0, 0)},
		{"effector frame, stiff along the effector's y", ReferenceFrame::Effector, {150, 300, 150}, Eigen::Isometry3d::Identity(),
			turned, translation(10, 0, 0) * turned, vector6(3.0, 0, 0, 0, 0, 0)},
		{"base frame, stiff along base y", ReferenceFrame::Base, {150, 300, 150}, Eigen::Isometry3d::Identity(), turned,
			translation(10, 0, 0) * turned, vector6(1.5, 0, 0, 0, 0, 0)},
		// 0.2 rad short about z: the error is the quaternion's vector part, sin(0.1).
		{"rotation about z", ReferenceFrame::Base, {150, 150, 150}, Eigen::Isometry3d::Identity(), Eigen::Isometry3d::Identity(),
			rotationAboutZ(0.2), vector6(0, 0, 0, 0, 0, 30 * std::sin(0.1))},
		// 179 and 181 degrees about z are 2 degrees apart, whatever the signs of their quaternions.
		{"across the quaternion sign", ReferenceFrame::Base, {150, 150, 150}, Eigen::Isometry3d::Identity(),
			rotationAboutZ(M_PI - 0.0174533), rotationAboutZ(M_PI + 0.0174533), vector6(0, 0, 0, 0, 0, 30 * std::sin(0.0174533))},
	};
	for (const Case& c : cases)
	{
		// The instance is shared, so the base placement is set before each state is made; the
		// set-point is passed in world coordinates through the same world_T_base.
		instance->set_world_T_base(c.world_T_base);
		const StateRecipe recipe = restingRecipe(joints, c.base_T_effector);
		const auto output = cycle(parameters(c.frame, c.translationalStiffness), recipe, c.world_T_base * c.base_T_setpoint);
		EXPECT_FALSE(output.error) << c.name;
		ASSERT_EQ(output.value.size(), joints) << c.name;
		// isApprox is relative and fails against near-zero vectors, so a small absolute difference
		// is accepted too.
		EXPECT_TRUE(output.value.isApprox(c.expected, 1e-9) || (output.value - c.expected).norm() < 1e-9)
			<< c.name << ": " << output.value.transpose();
	}
	// Every cycle asks the dynamics with the native-then-model fallback source.
	EXPECT_EQ(dynamics.lastSource, DynamicsInterface::NativeWithModelFallback);
}

TEST_F(CartesianImpedance, AtTheSetpointAndAtRestOnlyCoriolisRemains)
{
	dynamics.coriolis = vector6(0.1, -0.2, 0.3, -0.4, 0.5, -0.6);
	const Eigen::Isometry3d pose =
		Eigen::Isometry3d(Eigen::AngleAxisd(2.5, Eigen::Vector3d(0, 1, 1).normalized())) * translation(5, 6, 7);
	StateRecipe recipe = restingRecipe(joints, pose);
	// Joint positions of 0.4 do not change the pose, which the recipe gives directly; only the
	// pose error counts, and here it is zero.
	recipe.positions = Eigen::VectorXd::Constant(joints, 0.4);
	const auto output = cycle(parameters(ReferenceFrame::Effector), recipe, pose);
	EXPECT_FALSE(output.error);
	EXPECT_TRUE(output.value.isApprox(*dynamics.coriolis, 1e-9)) << output.value.transpose();
}

TEST_F(CartesianImpedance, DampsTheEffectorVelocityNotThePosition)
{
	// Far-off joint positions and a velocity of 0.1 m/s along x: only the velocity
	// is damped, with 2 * sqrt(150) N s/m.
	StateRecipe recipe = restingRecipe(joints);
	recipe.positions = Eigen::VectorXd::Constant(joints, 1.3);
	// With the identity Jacobian these joint velocities are the effector twist: 0.1 m/s along x
	// and 0.5 rad/s about z.
	recipe.velocities = vector6(0.1, 0, 0, 0, 0, 0.5);
	const auto output = cycle(parameters(ReferenceFrame::Base), recipe, Eigen::Isometry3d::Identity());
	// Translational damping 2 * sqrt(150) * 0.1; rotational damping 2 * sqrt(30) * 0.5 = sqrt(30),
	// both opposing the motion.
	EXPECT_TRUE(output.value.isApprox(vector6(-0.2 * std::sqrt(150.0), 0, 0, 0, 0, -std::sqrt(30.0)), 1e-9))
		<< output.value.transpose();
}

TEST_F(CartesianImpedance, NullspaceStiffnessActsOnlyOnTheRedundantJoint)
{
	// Seven joints; the seventh moves nothing, so it lies in the nullspace.
	const auto arm = serialArmInstance(7);
	dynamics.jacobian = identityJacobian(7);
	dynamics.coriolis = Eigen::VectorXd::Zero(7);
	auto p = parameters(ReferenceFrame::Base);
	p->nullspaceStiffness = 4.0;
	CartesianImpedanceController controller(std::move(p), dynamics);
	// The nullspace spring's rest position comes from this init state, where joint 7 is at rest.
	ASSERT_TRUE(controller.init(makeState(arm, restingRecipe(7))));

	StateRecipe moved = restingRecipe(7);
	moved.positions[6] = -0.5;
	moved.velocities = Eigen::VectorXd::Zero(7);
	moved.velocities.value()[6] = 0.25;
	ControlIterationInfo info;
	info.robotState = makeState(arm, moved);
	const auto output = controller(info, Eigen::Isometry3d::Identity());
	ASSERT_EQ(output.value.size(), 7);
	// 4 * 0.5 - 2 * sqrt(4) * 0.25
	EXPECT_NEAR(output.value[6], 1.0, 1e-9);
	// The effector is at its set-point and the first six joints do not move, so no wrench is added
	// there.
	EXPECT_NEAR(output.value.head<6>().norm(), 0.0, 1e-9);
}

TEST_F(CartesianImpedance, SaturationKeepsEveryTorqueWithinOneNewtonMetreOfTheLast)
{
	auto p = parameters(ReferenceFrame::Base);
	p->saturateTau = true;
	StateRecipe recipe = restingRecipe(joints);
	// The last desired torque that saturation measures from: 0.2 on joint 4, zero elsewhere.
	recipe.desiredTorqueWithoutGravity = vector6(0, 0, 0, 0.2, 0, 0);
	const auto output = cycle(
		std::move(p), recipe, Eigen::Isometry3d(Eigen::AngleAxisd(1.0, Eigen::Vector3d::UnitX())) * translation(-50, 80, 200));
	ASSERT_EQ(output.value.size(), joints);
	// Unsaturated the wrench would be about (-7.5, -18.8, 26.3, 14.4, 0, 0).
	EXPECT_TRUE(output.value.isApprox(vector6(-1, -1, 1, 1.2, 0, 0), 1e-12)) << output.value.transpose();
}

TEST_F(CartesianImpedance, FramesWithoutAnImplementationFailEveryCycle)
{
	Log::ScopedCapture capture(Log::Debug);
	// World and flange frames pass init but fail on every cycle.
	for (ReferenceFrame frame : {ReferenceFrame::World, ReferenceFrame::Flange})
	{
		CartesianImpedanceController controller(parameters(frame), dynamics);
		const RobotState state = makeState(instance, restingRecipe(joints));
		ASSERT_TRUE(controller.init(state));
		ControlIterationInfo info;
		info.robotState = state;
		for (int cycle = 0; cycle < 2; ++cycle)
		{
			const auto output = controller(info, translation(1, 0, 0));
			EXPECT_TRUE(output.finished);
			EXPECT_TRUE(output.error);
			EXPECT_EQ(output.value, Eigen::VectorXd::Zero(joints));
		}
	}
	// Two frames times two cycles give four identical error lines.
	EXPECT_EQ(capture->texts(Log::Error, ""), std::vector<std::string>(4, "Not implemented"));
}

TEST_F(CartesianImpedance, InitRefusesWhatTheCycleCannotWorkWith)
{
	struct Case
	{
		std::string name;
		std::function<void(StateRecipe&, CartesianImpedanceController::Parameters&)> spoil;
		std::string category;
		std::string message;
	};
	// An empty message leaves the text unchecked, and an empty category is the one the
	// desired-torque refusal is logged under.
	const std::vector<Case> cases = {
		{"no desired torque", [](StateRecipe& s, auto&) { s.desiredTorqueWithoutGravity.reset(); }, "",
			"This controller requires knowledge of the desired torque without gravity term"},
		{"no velocities", [](StateRecipe& s, auto&) { s.velocities.reset(); }, "CartesianImpedanceController",
			"This controller damps with the measured joint velocities, which this robot does not report"},
		{"negative stiffness", [](StateRecipe&, auto& p) { p.translationalStiffness = Eigen::Vector3d(150, -1, 150); },
			"CartesianImpedanceController", ""},
		{"not-a-number stiffness", [](StateRecipe&, auto& p) { p.rotationalStiffness = Eigen::Vector3d(NAN, 30, 30); },
			"CartesianImpedanceController", ""},
	};
	for (const Case& c : cases)
	{
		Log::ScopedCapture capture(Log::Debug);
		StateRecipe recipe = restingRecipe(joints);
		auto p = parameters(ReferenceFrame::Base);
		c.spoil(recipe, *p);
		CartesianImpedanceController controller(std::move(p), dynamics);
		// Each spoiled input makes init fail with exactly one error line.
		EXPECT_FALSE(controller.init(makeState(instance, recipe))) << c.name;
		const auto texts = capture->texts(Log::Error, c.category);
		ASSERT_EQ(texts.size(), 1u) << c.name;
		if (!c.message.empty())
		{
			EXPECT_EQ(texts[0], c.message);
		}
		ControlIterationInfo info;
		info.robotState = makeState(instance, restingRecipe(joints));
		// A controller whose init failed also fails the cycle, even with a proper state.
		EXPECT_TRUE(controller(info, Eigen::Isometry3d::Identity()).error) << c.name;
	}
}

TEST_F(CartesianImpedance, CycleFailuresAndShortVectors)
{
	struct Case
	{
		std::string name;
		std::function<void(FakeDynamics&, StateRecipe&)> spoil;
		Eigen::Index torqueEntries;
	};
	// Missing or mis-sized dynamics give an empty torque vector; mis-sized or missing state
	// vectors give zeros for every joint.
	const std::vector<Case> cases = {
		{"no Coriolis", [](FakeDynamics& d, StateRecipe&) { d.coriolis.reset(); }, 0},
		{"no Jacobian", [](FakeDynamics& d, StateRecipe&) { d.jacobian.reset(); }, 0},
		{"short Coriolis", [](FakeDynamics& d, StateRecipe&) { d.coriolis = Eigen::VectorXd::Zero(5); }, 0},
		{"Jacobian of five columns", [](FakeDynamics& d, StateRecipe&) { d.jacobian = identityJacobian(5); }, 0},
		{"short velocities", [](FakeDynamics&, StateRecipe& s) { s.velocities = Eigen::VectorXd::Zero(2); }, 6},
		{"short positions", [](FakeDynamics&, StateRecipe& s) { s.positions = Eigen::VectorXd::Zero(3); }, 6},
		{"short last torque", [](FakeDynamics&, StateRecipe& s) { s.desiredTorqueWithoutGravity = Eigen::VectorXd::Zero(1); }, 6},
		{"velocities missing", [](FakeDynamics&, StateRecipe& s) { s.velocities.reset(); }, 6},
	};
	for (const Case& c : cases)
	{
		Log::ScopedCapture capture(Log::Debug);
		// Each case spoils its own dynamics, so the fixture's dynamics stay intact for the other
		// cases.
		FakeDynamics cycleDynamics;
		cycleDynamics.jacobian = identityJacobian(joints);
		cycleDynamics.coriolis = Eigen::VectorXd::Zero(joints);
		auto p = parameters(ReferenceFrame::Base);
		// Saturation is on, so the last desired torque is read and its short length is detected.
		p->saturateTau = true;
		CartesianImpedanceController controller(std::move(p), cycleDynamics);
		// Init sees an intact state; the spoiled one reaches only the cycle.
		ASSERT_TRUE(controller.init(makeState(instance, restingRecipe(joints))));
		StateRecipe recipe = restingRecipe(joints);
		c.spoil(cycleDynamics, recipe);
		ControlIterationInfo info;
		info.robotState = makeState(instance, recipe);
		const auto output = controller(info, translation(5, 0, 0));
		EXPECT_TRUE(output.finished) << c.name;
		EXPECT_TRUE(output.error) << c.name;
		EXPECT_EQ(output.value, Eigen::VectorXd::Zero(c.torqueEntries)) << c.name;
	}

	Log::ScopedCapture capture(Log::Debug);
	// A cycle without any init is refused and logged.
	CartesianImpedanceController notStarted(parameters(ReferenceFrame::Base), dynamics);
	ControlIterationInfo empty;
	EXPECT_TRUE(notStarted(empty, Eigen::Isometry3d::Identity()).error);
	EXPECT_TRUE(
		capture->contains(Log::Error, "CartesianImpedanceController", "The controller runs only after a successful init"));
}

TEST(PlanarCartesianImpedance, TheNormalAxisTakesTheNormalStiffness)
{
	struct Case
	{
		Axis axis;
		Eigen::Vector3d expected;
	};
	// The normal axis takes the normal stiffness and the other two take the planar pair in order,
	// for example axis Y gives (150, 10, 200).
	for (const Case& c : {Case{Axis::X, {10, 150, 200}}, Case{Axis::Y, {150, 10, 200}}, Case{Axis::Z, {150, 200, 10}}})
	{
		FakeDynamics dynamics;
		auto p = std::make_unique<PlanarCartesianImpedanceController::Parameters>();
		p->normalStiffness = 10;
		p->planarStiffness = Eigen::Vector2d(150, 200);
		p->rotationalStiffness = Eigen::Vector3d(1, 2, 3);
		p->referenceFrame = ReferenceFrame::Base;
		p->axis = c.axis;
		const PlanarCartesianImpedanceController controller(std::move(p), dynamics);
		const auto* inner = controller.innerParameters();
		ASSERT_NE(inner, nullptr);
		EXPECT_EQ(inner->translationalStiffness.value(), c.expected);
		EXPECT_EQ(inner->rotationalStiffness.value(), Eigen::Vector3d(1, 2, 3));
		EXPECT_EQ(inner->referenceFrame.value(), ReferenceFrame::Base);
		// The inner controller saturates unless the parameters turn it off.
		EXPECT_TRUE(inner->saturateTau.value());
	}
}

TEST(PlanarCartesianImpedance, RunsTheInnerControllerAndRefusesAZeroNormalStiffness)
{
	const auto instance = serialArmInstance(6);
	FakeDynamics dynamics;
	dynamics.jacobian = identityJacobian(6);
	dynamics.coriolis = Eigen::VectorXd::Zero(6);
	const auto make = [&](double normal, bool saturate) {
		auto p = std::make_unique<PlanarCartesianImpedanceController::Parameters>();
		p->normalStiffness = normal;
		p->planarStiffness = Eigen::Vector2d(150, 150);
		p->rotationalStiffness = Eigen::Vector3d(30, 30, 30);
		p->referenceFrame = ReferenceFrame::Base;
		p->axis = Axis::Z;
		p->saturateTau = saturate;
		return std::make_unique<PlanarCartesianImpedanceController>(std::move(p), dynamics);
	};
	const RobotState state = makeState(instance, restingRecipe(6));
	ControlIterationInfo info;
	info.robotState = state;

	{
		Log::ScopedCapture capture(Log::Debug);
		auto zero = make(0.0, true);
		// A normal stiffness of 0 is refused at init with this exact line, and the cycle then
		// fails.
		EXPECT_FALSE(zero->init(state));
		EXPECT_EQ(capture->texts(Log::Error, "PlanarCartesianImpedanceController"),
			std::vector<std::string>{
				"The stiffness on the normal axis can't be zero for stability reasons; it can be set to really small "
				"values, depending on the robot"});
		EXPECT_TRUE((*zero)(info, Eigen::Isometry3d::Identity()).error);
	}

	auto soft = make(10.0, false);
	ASSERT_TRUE(soft->init(state));
	// 20 mm away along x and z: 150 N/m across, 10 N/m along the normal.
	const auto output = (*soft)(info, translation(20, 0, 20));
	// 20 mm along x at 150 N/m is 3.0 N; 20 mm along z, the normal axis, at 10 N/m is 0.2 N.
	EXPECT_TRUE(output.value.isApprox(vector6(3.0, 0, 0.2, 0, 0, 0), 1e-9)) << output.value.transpose();

	Log::ScopedCapture capture(Log::Debug);
	// Null parameters construct, but init is refused and logged under the MotionGenerator
	// category.
	PlanarCartesianImpedanceController withoutParameters(nullptr, dynamics);
	EXPECT_FALSE(withoutParameters.init(state));
	EXPECT_TRUE(capture->contains(Log::Error, "MotionGenerator", "No parameters provided"));
	EXPECT_TRUE(withoutParameters(info, Eigen::Isometry3d::Identity()).error);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
