/*
 * Checks the unaligned constant-force controller and the composition that adds it to a planar
 * impedance controller. The fixture has three joints, each pushing along one base axis, and zero
 * Coriolis and gravity. Its cycleInfo places the commanded effector a given distance in mm along x
 * from the desired one. The force controller turns the force (N) into a target of force / 9.8 and
 * low-pass filters it with filterGain. The cycle uses the filtered value from before the update
 * and pushes along one axis of the chosen frame. A PI loop acts on the torque error, hysteresis on
 * the distance switches the target, and a distance beyond abortDistance throws. The composition
 * sums both controllers' torques and saturates the sum.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Control/TorqueControllers/ConstantForceTorqueController.h"
#include "Source/Control/TorqueControllers/UnalignedConstantForceTorqueController.h"
#include "Tests/Source/TorqueControllers/TorqueControllerFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using namespace Testing;
using Force = UnalignedConstantForceTorqueController;

/// Three joints; joint i pushes the effector along base axis i with 1 Nm per N.
class ConstantForce : public ::testing::Test
{
protected:
	void SetUp() override
	{
		dynamics.jacobian = identityJacobian(joints);
		dynamics.coriolis = Eigen::VectorXd::Zero(joints);
		dynamics.gravity = Eigen::VectorXd::Zero(joints);
	}

	// Default axis, and an init at rest that is expected to succeed.
	std::unique_ptr<Force> startedForceController(double force, ReferenceFrame frame = ReferenceFrame::Base)
	{
		auto p = std::make_unique<Force::Parameters>();
		p->force = force;
		p->referenceFrame = frame;
		auto controller = std::make_unique<Force>(std::move(p), dynamics);
		EXPECT_TRUE(controller->init(makeState(instance, restingRecipe(joints))));
		return controller;
	}

	/// A cycle whose commanded effector position is distance (mm) from the desired one.
	ControlIterationInfo cycleInfo(
		double time, double distance = 0.0, const Eigen::Isometry3d& base_T_effector = Eigen::Isometry3d::Identity())
	{
		StateRecipe recipe = restingRecipe(joints, base_T_effector);
		recipe.desiredEffector = base_T_effector;
		// The commanded effector is the desired one moved by distance along base x, which is what
		// the hysteresis and abort checks measure.
		recipe.commandedEffector = translation(distance, 0, 0) * base_T_effector;
		ControlIterationInfo info;
		info.robotState = makeState(instance, recipe);
		info.timeSinceStart = time;
		// dt is 0 on the first cycle, so the integral gains nothing then.
		info.dt = time > 0.0 ? 0.001 : 0.0;
		info.tau_desired = Eigen::VectorXd::Zero(joints);
		return info;
	}

	const int joints = 3;
	std::shared_ptr<RobotInstance> instance = serialArmInstance(joints);
	FakeDynamics dynamics;
};

TEST_F(ConstantForce, HysteresisSwitchesTheForceTargetOffFarAwayAndOnAgainClose)
{
	const double low = Force::lowerDistanceThreshold;
	const double high = Force::upperDistanceThreshold;
	ASSERT_LT(low, high);
	ASSERT_LT(high, Force::abortDistance);
	const double between = (low + high) / 2.0;
	const double beyond = (high + Force::abortDistance) / 2.0;

	struct Step
	{
		double time;
		double distance;
		Force::HysteresisState state;
		bool forceOn;
	};
	const std::vector<Step> steps = {
		// The first cycle neither aborts nor switches off, however far.
		{0.0, 10.0 * Force::abortDistance, Force::Near, true},
		{0.001, low / 2.0, Force::Near, true},
		{0.002, between, Force::Drifting, true},
		{0.003, beyond, Force::Far, false},
		{0.004, between, Force::Returning, false},
		{0.005, beyond, Force::Far, false},
		{0.006, between, Force::Returning, false},
		{0.007, low, Force::Near, true},
		{0.008, high, Force::Drifting, true},
	};
	auto controller = startedForceController(9.8);
	for (const Step& step : steps)
	{
		const auto output = (*controller)(cycleInfo(step.time, step.distance));
		EXPECT_FALSE(output.error) << "distance " << step.distance;
		EXPECT_EQ(controller->hysteresisState(), step.state) << "distance " << step.distance;
		// "Force (N)" 9.8 is a target of exactly 1.
		EXPECT_EQ(controller->forceTarget(), step.forceOn ? 1.0 : 0.0) << "distance " << step.distance;
	}
}

TEST_F(ConstantForce, AbortsBeyondTheHardLimitBeforeAskingForDynamics)
{
	auto controller = startedForceController(10.0);
	(*controller)(cycleInfo(0.0));
	(*controller)(cycleInfo(0.001, (Force::upperDistanceThreshold + Force::abortDistance) / 2.0));
	const double filtered = controller->filteredForceTarget();
	const int callsBefore = dynamics.calls;

	try
	{
		(*controller)(cycleInfo(0.002, Force::abortDistance + 0.001));
		FAIL() << "no abort";
	}
	catch (const std::runtime_error& error)
	{
		// The abort throws before the dynamics are asked, and leaves the hysteresis state and
		// filtered target as they were.
		EXPECT_STREQ(error.what(), "Aborting; too far away from commanded pose!");
	}
	EXPECT_EQ(dynamics.calls, callsBefore);
	EXPECT_EQ(controller->hysteresisState(), Force::Far);
	EXPECT_EQ(controller->filteredForceTarget(), filtered);
	// Exactly at the limit it goes on.
	EXPECT_FALSE((*controller)(cycleInfo(0.003, Force::abortDistance)).error);
	// The limit is 0.15 mm: a fifth of a millimetre away is already too far.
	EXPECT_THROW((*controller)(cycleInfo(0.004, 0.2)), std::runtime_error);
}

TEST_F(ConstantForce, TheForceActsAlongTheAxisOfItsFrame)
{
	const Eigen::Isometry3d tiltedAboutX(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitX()));
	const Eigen::Isometry3d turnedAboutZ(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()));
	struct Case
	{
		std::string name;
		ReferenceFrame frame;
		Axis axis;
		Eigen::Isometry3d world_T_base;
		Eigen::Isometry3d base_T_effector;
		Eigen::Vector3d direction;
	};
	const std::vector<Case> cases = {
		{"base z", ReferenceFrame::Base, Axis::Z, Eigen::Isometry3d::Identity(), tiltedAboutX, {0, 0, 1}},
		{"base x", ReferenceFrame::Base, Axis::X, Eigen::Isometry3d::Identity(), tiltedAboutX, {1, 0, 0}},
		{"effector z, tilted about x", ReferenceFrame::Effector, Axis::Z, Eigen::Isometry3d::Identity(), tiltedAboutX,
			{0, -1, 0}},
		{"effector y, tilted about x", ReferenceFrame::Effector, Axis::Y, Eigen::Isometry3d::Identity(), tiltedAboutX, {0, 0, 1}},
		// The Jacobian is in base axes: the base's placement in the world does not turn the force.
		{"effector z, base turned in the world", ReferenceFrame::Effector, Axis::Z, turnedAboutZ, tiltedAboutX, {0, -1, 0}},
		{"effector x, base turned in the world", ReferenceFrame::Effector, Axis::X, turnedAboutZ, Eigen::Isometry3d::Identity(),
			{1, 0, 0}},
	};
	for (const Case& c : cases)
	{
		instance->set_world_T_base(c.world_T_base);
		// A force of 1 / filterGain N makes the first cycle's filtered target exert 1 N on the second.
		auto p = std::make_unique<Force::Parameters>();
		// The first cycle pushes with the old filtered target of 0 and then filters to filterGain
		// * (1 / filterGain) / 9.8 = 1 / 9.8, which the second cycle turns back into 9.8 * (1 /
		// 9.8) = 1 N.
		p->force = 1.0 / Force::filterGain;
		p->referenceFrame = c.frame;
		p->axis = c.axis;
		Force controller(std::move(p), dynamics);
		ASSERT_TRUE(controller.init(makeState(instance, restingRecipe(joints, c.base_T_effector))));
		EXPECT_EQ(controller(cycleInfo(0.0, 0.0, c.base_T_effector)).value, Eigen::Vector3d::Zero()) << c.name;

		// No torque fed back: the error is the force torque itself, once through the
		// proportional gain and once integrated over 1 ms.
		const auto output = controller(cycleInfo(0.001, 0.0, c.base_T_effector));
		const double gain = 1.0 + Force::proportionalGain + Force::integralGain * 0.001;
		EXPECT_TRUE(output.value.isApprox(gain * c.direction, 1e-9)) << c.name << ": " << output.value.transpose();
	}
}

TEST_F(ConstantForce, TorqueFeedbackLeavesOutOtherControllersAndTheStartingExternalTorque)
{
	dynamics.gravity = Eigen::Vector3d(0.04, 0, 1.0);
	StateRecipe start = restingRecipe(joints);
	// The external torque at init is measured minus gravity, (0.06, 0, 0), and it is left out of
	// every later feedback.
	start.measuredTorque = Eigen::Vector3d(0.1, 0, 1.0);
	Force controller(std::make_unique<Force::Parameters>(), dynamics);
	ASSERT_TRUE(controller.init(makeState(instance, start)));

	ControlIterationInfo info = cycleInfo(0.001);
	info.tau_desired = Eigen::Vector3d(0.3, 0.2, 0);
	const Eigen::Vector3d torqueIn(0.1, 0, 0);
	// Fed back: 0.3 - 0.1 - (0.1 - 0.04) on joint 1, 0.2 on joint 2; the force
	// target is still 0, so the error is minus that.
	const Eigen::Vector3d fedBack(0.14, 0.2, 0);
	// (The force itself acts along z only, which these two joints do not feel.)
	const double gain = Force::proportionalGain + Force::integralGain * 0.001;
	EXPECT_TRUE(controller(info, torqueIn).value.head<2>().isApprox(-gain * fedBack.head<2>(), 1e-12));
	// The integral goes on adding up ...
	const double twice = Force::proportionalGain + Force::integralGain * 0.002;
	EXPECT_TRUE(controller(info, torqueIn).value.head<2>().isApprox(-twice * fedBack.head<2>(), 1e-12));
	// ... until a new init, which clears it and keeps the filtered target.
	const double filtered = controller.filteredForceTarget();
	EXPECT_GT(filtered, 0.0);
	// A second init resets the integral but keeps the filtered target.
	ASSERT_TRUE(controller.init(makeState(instance, start)));
	EXPECT_EQ(controller.filteredForceTarget(), filtered);
	info.timeSinceStart = 0.0;
	info.dt = 0.0;
	const Eigen::Vector3d expected =
		Eigen::Vector3d(0, 0, 9.8 * filtered) * (1 + Force::proportionalGain) - Force::proportionalGain * fedBack;
	EXPECT_TRUE(controller(info, torqueIn).value.isApprox(expected, 1e-12));
}

TEST_F(ConstantForce, ANewForceChangesTheTargetAtOnceAndTheTorqueFromTheNextCycle)
{
	auto p = std::make_unique<Force::Parameters>();
	// A raw pointer is kept so that the force can be changed after the controller takes ownership.
	Force::Parameters* parameters = p.get();
	Force controller(std::move(p), dynamics);
	ASSERT_TRUE(controller.init(makeState(instance, restingRecipe(joints))));
	controller(cycleInfo(0.0));
	const double filtered = controller.filteredForceTarget();
	// Default force 10 N: one filter step from 0 gives filterGain * 10 / 9.8.
	EXPECT_DOUBLE_EQ(filtered, Force::filterGain * 10.0 / 9.8);

	parameters->force = 19.6;
	const auto output = controller(cycleInfo(0.0));
	// 19.6 / 9.8 = 2, read at once in this cycle.
	EXPECT_EQ(controller.forceTarget(), 2.0);
	// This cycle still pushes with the filtered target of the previous ones.
	EXPECT_NEAR(output.value[2], 9.8 * filtered * (1 + Force::proportionalGain), 1e-12);
	// One filter step from the old value towards the new target of 2.
	EXPECT_DOUBLE_EQ(controller.filteredForceTarget(), (1 - Force::filterGain) * filtered + Force::filterGain * 2.0);
}

TEST_F(ConstantForce, ForceControllerFailuresAndShortVectors)
{
	struct Case
	{
		std::string name;
		std::function<void(FakeDynamics&, ControlIterationInfo&, Eigen::VectorXd&, Force::Parameters&)> spoil;
		std::string category;
		std::string message;
	};
	const std::vector<Case> cases = {
		{"no tau_desired", [](auto&, auto& info, auto&, auto&) { info.tau_desired.reset(); }, "",
			"This controller needs tau_desired"},
		{"short tau_desired", [](auto&, auto& info, auto&, auto&) { info.tau_desired = Eigen::VectorXd::Zero(2); },
			"UnalignedConstantForceTorqueController", "tau_desired has 2 entries, but the robot has 3 joints"},
		{"short torque in", [](auto&, auto&, auto& in, auto&) { in = Eigen::VectorXd::Zero(1); },
			"UnalignedConstantForceTorqueController",
			"The torque of the other controllers has 1 entries, but the robot has 3 joints"},
		{"no effector poses", [](auto&, auto& info, auto&, auto&) { info.robotState->cartesianFrames.reset(); },
			"UnalignedConstantForceTorqueController",
			"The cycle's state does not report the effector's commanded and desired poses"},
		{"no Jacobian", [](auto& d, auto&, auto&, auto&) { d.jacobian.reset(); }, "", ""},
		{"Jacobian of two columns", [](auto& d, auto&, auto&, auto&) { d.jacobian = identityJacobian(2); },
			"UnalignedConstantForceTorqueController", "The Jacobian has 2 columns, but the robot has 3 joints"},
		{"world frame", [](auto&, auto&, auto&, auto& p) { p.referenceFrame = ReferenceFrame::World; }, "",
			"Frame not handled in UnalignedConstantForceTorqueController"},
		{"flange frame", [](auto&, auto&, auto&, auto& p) { p.referenceFrame = ReferenceFrame::Flange; }, "",
			"Frame not handled in UnalignedConstantForceTorqueController"},
		{"axis out of range", [](auto&, auto&, auto&, auto& p) { p.axis = static_cast<Axis>(7); },
			"UnalignedConstantForceTorqueController", "The axis 7 is none of x (0), y (1), z (2)"},
	};
	for (const Case& c : cases)
	{
		auto p = std::make_unique<Force::Parameters>();
		Force::Parameters* parameters = p.get();
		// A copy of the fixture's dynamics per case, so that each spoiled case leaves the others
		// intact.
		FakeDynamics cycleDynamics = dynamics;
		Force controller(std::move(p), cycleDynamics);
		ASSERT_TRUE(controller.init(makeState(instance, restingRecipe(joints))));
		ControlIterationInfo info = cycleInfo(0.001);
		Eigen::VectorXd torqueIn = Eigen::VectorXd::Zero(joints);
		c.spoil(cycleDynamics, info, torqueIn, *parameters);

		// Captured only from here, so only the cycle's lines are counted and init's are not.
		Log::ScopedCapture capture(Log::Debug);
		const auto output = controller(info, torqueIn);
		EXPECT_TRUE(output.finished) << c.name;
		EXPECT_TRUE(output.error) << c.name;
		EXPECT_EQ(output.value, Eigen::VectorXd::Zero(joints)) << c.name;
		// An empty message means the cycle logs no line at all; the missing Jacobian fails
		// silently.
		const auto expectedLines = c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message};
		EXPECT_EQ(capture->texts(Log::Error, c.category), expectedLines) << c.name;
		EXPECT_EQ(capture->records().size(), expectedLines.size()) << c.name;
	}
}

TEST_F(ConstantForce, ForceControllerNeedsTorqueMeasurementsAndGravityAtInit)
{
	for (bool withTorque : {false, true})
	{
		Log::ScopedCapture capture(Log::Debug);
		FakeDynamics initDynamics = dynamics;
		StateRecipe recipe = restingRecipe(joints);
		// Either missing input fails init with the same uncategorized line; only the missing
		// gravity adds the two further lines checked below.
		if (!withTorque)
			recipe.measuredTorque.reset();
		else
			initDynamics.gravity.reset();
		Force controller(std::make_unique<Force::Parameters>(), initDynamics);
		EXPECT_FALSE(controller.init(makeState(instance, recipe)));
		EXPECT_EQ(
			capture->texts(Log::Error, ""), std::vector<std::string>{"This robot doesn't provide joint torque measurements"});
		// Without gravity the reason follows, with the dynamics' own message.
		EXPECT_EQ(capture->countContaining("The gravity torques at the start are not available"), withTorque ? 1u : 0u);
		EXPECT_EQ(capture->countContaining(": Gravity not available in this test"), withTorque ? 1u : 0u);
		// After a failed init the cycle fails too.
		EXPECT_TRUE(controller(cycleInfo(0.001)).error);
	}
}

TEST_F(ConstantForce, CompositionBuildsASoftNormalAxisAndCopiesItsParameters)
{
	for (Axis axis : {Axis::X, Axis::Z})
	{
		auto p = std::make_unique<ConstantForceTorqueController::Parameters>();
		p->axis = axis;
		p->force = 12.5;
		p->planarStiffness = Eigen::Vector2d(150, 200);
		p->referenceFrame = ReferenceFrame::Base;
		const ConstantForceTorqueController controller(std::move(p), dynamics);
		const auto* inner = controller.planarController()->innerParameters();
		// The normal axis is set to 10 N/m and the planar pair fills the other two in order.
		EXPECT_EQ(inner->translationalStiffness.value(),
			axis == Axis::Z ? Eigen::Vector3d(150, 200, 10) : Eigen::Vector3d(10, 150, 200));
		// Rotational stiffness not given here defaults to 30 on each axis.
		EXPECT_EQ(inner->rotationalStiffness.value(), Eigen::Vector3d(30, 30, 30));
		EXPECT_EQ(inner->referenceFrame.value(), ReferenceFrame::Base);
	}
	const ConstantForceTorqueController defaults(std::make_unique<ConstantForceTorqueController::Parameters>(), dynamics);
	EXPECT_EQ(defaults.planarController()->innerParameters()->translationalStiffness.value(), Eigen::Vector3d(150, 150, 10));
}

TEST_F(ConstantForce, CompositionInitRunsBothAndNeedsTheDesiredTorque)
{
	{
		Log::ScopedCapture capture(Log::Debug);
		ConstantForceTorqueController controller(std::make_unique<ConstantForceTorqueController::Parameters>(), dynamics);
		StateRecipe recipe = restingRecipe(joints);
		recipe.desiredTorqueWithoutGravity.reset();
		// The planar controller refuses init without the desired torque without gravity, so the
		// composition refuses too.
		EXPECT_FALSE(controller.init(makeState(instance, recipe)));
		EXPECT_EQ(capture->texts(Log::Error, ""),
			std::vector<std::string>{"This controller requires knowledge of the desired torque without gravity term"});
	}
	{
		Log::ScopedCapture capture(Log::Debug);
		ConstantForceTorqueController controller(std::make_unique<ConstantForceTorqueController::Parameters>(), dynamics);
		StateRecipe recipe = restingRecipe(joints);
		recipe.measuredTorque.reset();
		EXPECT_FALSE(controller.init(makeState(instance, recipe)));
		// Init runs both controllers: the planar one succeeds even though the force controller
		// fails for lack of torque measurements.
		EXPECT_TRUE(controller.planarController()->isInitialized());
		EXPECT_FALSE(controller.forceController()->isInitialized());
	}
	Log::ScopedCapture capture(Log::Debug);
	ConstantForceTorqueController withoutParameters(nullptr, dynamics);
	EXPECT_FALSE(withoutParameters.init(makeState(instance, restingRecipe(joints))));
	EXPECT_TRUE(capture->contains(Log::Error, "MotionGenerator", "No parameters provided"));
	// Without parameters the composition fails every cycle with an empty torque vector.
	const auto output = withoutParameters(cycleInfo(0.001), Eigen::Isometry3d::Identity());
	EXPECT_TRUE(output.error);
	EXPECT_EQ(output.value.size(), 0);
}

TEST_F(ConstantForce, CompositionSaturatesTheSumNotEachTerm)
{
	auto p = std::make_unique<ConstantForceTorqueController::Parameters>();
	p->referenceFrame = ReferenceFrame::Base;
	ConstantForceTorqueController controller(std::move(p), dynamics);
	ASSERT_TRUE(controller.init(makeState(instance, restingRecipe(joints))));

	// The last command was 5 Nm on the force axis. This cycle the planar controller asks
	// for 0.3 Nm across it (2 mm at 150 N/m) and the force controller keeps 5 Nm: the sum
	// moves by less than 1 Nm and is commanded as it is.
	ControlIterationInfo info = cycleInfo(0.0);
	info.robotState->jointState.desiredTorqueWithoutGravity = Eigen::Vector3d(0, 0, 5);
	// On x tau_desired repeats the planar controller's 0.3 Nm, so the force controller feels
	// nothing there. On z, -5 / proportionalGain makes its proportional term come to 5 Nm, with a
	// filtered target of 0 and dt of 0.
	info.tau_desired = Eigen::Vector3d(0.3, 0, -5.0 / Force::proportionalGain);
	const auto output = controller(info, translation(2, 0, 0));
	EXPECT_FALSE(output.error);
	EXPECT_TRUE(output.value.isApprox(Eigen::Vector3d(0.3, 0, 5), 1e-9)) << output.value.transpose();

	// A jump of the sum is limited to 1 Nm.
	info.robotState->jointState.desiredTorqueWithoutGravity = Eigen::Vector3d(0, 0, 8);
	EXPECT_TRUE(controller(info, translation(2, 0, 0)).value.isApprox(Eigen::Vector3d(0.3, 0, 7), 1e-9));
}

TEST_F(ConstantForce, CompositionFailsWhenAnInnerControllerFails)
{
	Log::ScopedCapture capture(Log::Debug);
	auto p = std::make_unique<ConstantForceTorqueController::Parameters>();
	p->referenceFrame = ReferenceFrame::World;
	ConstantForceTorqueController controller(std::move(p), dynamics);
	ASSERT_TRUE(controller.init(makeState(instance, restingRecipe(joints))));
	// In the world frame the planar controller fails first, so its one line is the only one and
	// the sum is empty.
	auto output = controller(cycleInfo(0.001), Eigen::Isometry3d::Identity());
	EXPECT_TRUE(output.finished);
	EXPECT_TRUE(output.error);
	EXPECT_EQ(output.value.size(), 0);
	// The planar controller fails first.
	EXPECT_EQ(capture->texts(Log::Error, ""), std::vector<std::string>{"Not implemented"});

	auto base = std::make_unique<ConstantForceTorqueController::Parameters>();
	base->referenceFrame = ReferenceFrame::Base;
	ConstantForceTorqueController forceFails(std::move(base), dynamics);
	ASSERT_TRUE(forceFails.init(makeState(instance, restingRecipe(joints))));
	ControlIterationInfo noTauDesired = cycleInfo(0.001);
	noTauDesired.tau_desired.reset();
	// A force controller failure, here no tau_desired, also makes the composition fail with an
	// empty vector.
	output = forceFails(noTauDesired, Eigen::Isometry3d::Identity());
	EXPECT_TRUE(output.error);
	EXPECT_EQ(output.value.size(), 0);
	// The abort beyond abortDistance is not caught by the composition; the exception reaches the
	// caller.
	EXPECT_THROW(forceFails(cycleInfo(0.002, Force::abortDistance * 2), Eigen::Isometry3d::Identity()), std::runtime_error);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
