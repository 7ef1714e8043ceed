/*
 * Checks the torque-control math and the base controller frame. saturateTorqueRate must limit each
 * torque to a 1 Nm step from the last command, and pseudoInverse must invert singular values
 * either plainly or with damping. NullTorqueController and a local subclass show how init accepts
 * or refuses states, logs its errors, sizes its output and uses the dynamics it owns. These tests
 * use the fixtures' FakeDynamics, serialArmInstance, restingRecipe and makeState. The last tests
 * check parameter keys, labels, frame choices, defaults and that clones are independent.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Source/Control/TorqueControllers/CartesianImpedanceController.h"
#include "Source/Control/TorqueControllers/ConstantForceTorqueController.h"
#include "Source/Control/TorqueControllers/TorqueControlMath.h"
#include "Source/Control/TorqueControllers/TorqueController.h"
#include "Source/Control/TorqueControllers/UnalignedConstantForceTorqueController.h"
#include "Tests/Source/TorqueControllers/TorqueControllerFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using namespace Testing;

// This NaN shows that a NaN entry passes through while the other entries are still limited.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(SaturateTorqueRate, MovesEachEntryAtMostOneNewtonMetre)
{
	struct Case
	{
		Eigen::VectorXd computed;
		Eigen::VectorXd last;
		Eigen::VectorXd expected;
	};
	// The third case shows the clamp: 10 from 9.5 stays 10, 10 from 0 becomes 1, and -10 from -20
	// becomes -19.
	const std::vector<Case> cases = {
		{Eigen::Vector3d(5, -5, 0.5), Eigen::Vector3d::Zero(), Eigen::Vector3d(1, -1, 0.5)},
		{Eigen::Vector3d(2.5, -7, 3), Eigen::Vector3d(2.5, -7, 3), Eigen::Vector3d(2.5, -7, 3)},
		{Eigen::Vector3d(10, 10, -10), Eigen::Vector3d(9.5, 0, -20), Eigen::Vector3d(10, 1, -19)},
		// A longer last is fine: only the computed entries count.
		{Eigen::Vector2d(3, 0), Eigen::Vector4d(0, 0, 7, 7), Eigen::Vector2d(1, 0)},
	};
	for (const Case& c : cases)
		EXPECT_EQ(saturateTorqueRate(c.computed, c.last), c.expected) << c.computed.transpose();

	// 4 from 0 is cut to 1, while the NaN entry stays NaN.
	const Eigen::VectorXd withNan = saturateTorqueRate(Eigen::Vector2d(nan, 4), Eigen::Vector2d(0, 0));
	EXPECT_TRUE(std::isnan(withNan[0]));
	EXPECT_EQ(withNan[1], 1.0);
}

TEST(SaturateTorqueRate, AShorterLastGivesNoTorquesInsteadOfReadingPastIt)
{
	// Seven computed entries against six previous ones give an empty vector.
	EXPECT_EQ(saturateTorqueRate(Eigen::VectorXd::Ones(7), Eigen::VectorXd::Zero(6)).size(), 0);
}

TEST(PseudoInverse, DampedAndUndampedInverses)
{
	Eigen::MatrixXd result;
	// The damped identity maps each singular value 1 to 1 / (1 + 0.04), hence the division by
	// 1.04.
	pseudoInverse(Eigen::Matrix2d::Identity(), result, true);
	EXPECT_TRUE(result.isApprox(Eigen::Matrix2d::Identity() / 1.04, 1e-12)) << result;
	pseudoInverse(Eigen::Matrix2d::Identity(), result, false);
	EXPECT_TRUE(result.isApprox(Eigen::Matrix2d::Identity(), 1e-12)) << result;

	for (bool damped : {true, false})
	{
		// An all-zero 3x4 input gives a 4x3 zero result in both modes, so zero singular values
		// invert to zero, not infinity.
		pseudoInverse(Eigen::MatrixXd::Zero(3, 4), result, damped);
		EXPECT_EQ(result, Eigen::MatrixXd::Zero(4, 3)) << "damped " << damped;
	}

	// A 6 x 7 matrix of full rank: undamped, the Moore-Penrose conditions hold;
	// damped, each singular value s is inverted as s / (s^2 + 0.04).
	const Eigen::MatrixXd M = Eigen::MatrixXd::Random(6, 7);
	pseudoInverse(M, result, false);
	ASSERT_EQ(result.rows(), 7);
	ASSERT_EQ(result.cols(), 6);
	EXPECT_TRUE((M * result * M).isApprox(M, 1e-9));
	EXPECT_TRUE((result * M * result).isApprox(result, 1e-9));
	// With full row rank, M times its pseudoinverse is the 6x6 identity; the 7x7 product the other
	// way round is not, so it is left unchecked.
	EXPECT_TRUE((M * result).isApprox(Eigen::MatrixXd::Identity(6, 6), 1e-9));

	const Eigen::Matrix2d diagonal = Eigen::Vector2d(2.0, 0.1).asDiagonal();
	pseudoInverse(diagonal, result, true);
	// 2 / (4 + 0.04) = 2 / 4.04, and 0.1 / (0.01 + 0.04) = 2, so damping shrinks the inverse of
	// the small value from 10 to 2.
	EXPECT_NEAR(result(0, 0), 2.0 / 4.04, 1e-12);
	EXPECT_NEAR(result(1, 1), 0.1 / 0.05, 1e-12);
	EXPECT_NEAR(result(0, 1), 0.0, 1e-12);
}

TEST(TorqueControllerFrame, InitWithoutParametersFailsAndLogsOnce)
{
	// The capture collects log lines for this test's scope, and the test reads them below by level
	// and tag.
	Log::ScopedCapture capture(Log::Debug);
	FakeDynamics dynamics;
	// With no parameters, init fails, keeps no start state and logs exactly one error under
	// "MotionGenerator".
	NullTorqueController controller(nullptr, dynamics);
	EXPECT_FALSE(controller.init(makeState(serialArmInstance(7), restingRecipe(7))));
	EXPECT_FALSE(controller.isInitialized());
	EXPECT_EQ(controller.startRobotState(), nullptr);
	EXPECT_EQ(capture->texts(Log::Error, "MotionGenerator"), std::vector<std::string>{"No parameters provided"});
}

TEST(TorqueControllerFrame, NullControllerCommandsZerosForTheLastInitsJoints)
{
	FakeDynamics dynamics;
	NullTorqueController controller(std::make_unique<CartesianImpedanceController::Parameters>(), dynamics);
	// Before any init the controller returns an empty torque vector.
	EXPECT_EQ(controller({}).value.size(), 0);

	ASSERT_TRUE(controller.init(makeState(serialArmInstance(7), restingRecipe(7))));
	for (int cycle = 0; cycle < 3; ++cycle)
	{
		const auto output = controller({});
		EXPECT_FALSE(output.finished);
		EXPECT_FALSE(output.error);
		EXPECT_EQ(output.value, Eigen::VectorXd::Zero(7));
	}

	// A second init with a three-joint instance replaces the start state, and the output size
	// follows it. The null controller never calls the dynamics.
	StateRecipe second = restingRecipe(3);
	second.positions = Eigen::Vector3d(0.1, 0.2, 0.3);
	ASSERT_TRUE(controller.init(makeState(serialArmInstance(3), second)));
	EXPECT_EQ(controller({}).value, Eigen::VectorXd::Zero(3));
	ASSERT_NE(controller.startRobotState(), nullptr);
	EXPECT_EQ(controller.startRobotState()->jointState.position.measured, second.positions);
	EXPECT_EQ(dynamics.calls, 0);
}

TEST(TorqueControllerFrame, AStateWithoutRobotInstanceIsRefused)
{
	Log::ScopedCapture capture(Log::Debug);
	FakeDynamics dynamics;
	NullTorqueController controller(std::make_unique<CartesianImpedanceController::Parameters>(), dynamics);
	// This state has no robot instance, so init refuses it and logs one error under
	// "TorqueController".
	const RobotState orphan(nullptr, JointState{}, std::nullopt, 0, 0);
	EXPECT_FALSE(controller.init(orphan));
	EXPECT_FALSE(controller.isInitialized());
	EXPECT_EQ(capture->texts(Log::Error, "TorqueController").size(), 1u);
}

TEST(TorqueControllerFrame, OwnedDynamicsAreUsedAndReleasedWithTheController)
{
	auto owned = std::make_unique<FakeDynamics>();
	owned->jacobian = identityJacobian(6);
	owned->coriolis = Eigen::VectorXd::Constant(6, 0.25);
	// The raw pointer is taken before ownership moves into the controller and stays valid while
	// the controller lives.
	FakeDynamics* dynamics = owned.get();
	// The subclass returns the Coriolis torques from the inherited dynamics member, and its
	// initImpl always succeeds.
	class OwningImpedance : public CartesianSetpointTorqueController
	{
	public:
		using CartesianSetpointTorqueController::CartesianSetpointTorqueController;
		TorqueControllerOutput operator()(const ControlIterationInfo& info, const Eigen::Isometry3d&) override
		{
			return {false, false, this->dynamics->computeCoriolis(*info.robotState, DynamicsInterface::Model).value()};
		}

	protected:
		bool initImpl() override { return true; }
	} controller(std::make_unique<CartesianImpedanceController::Parameters>(), std::move(owned));
	const auto instance = serialArmInstance(6);
	ASSERT_TRUE(controller.init(makeState(instance, restingRecipe(6))));
	ControlIterationInfo info;
	info.robotState = makeState(instance, restingRecipe(6));
	EXPECT_EQ(controller(info, Eigen::Isometry3d::Identity()).value, Eigen::VectorXd::Constant(6, 0.25));
	// A count of exactly one shows that init made no dynamics call and the single call came from
	// operator().
	EXPECT_EQ(dynamics->calls, 1);
}

/// Every parameter set writes its keys in registration order, with labels, the
/// frame as an enumeration choice, and defaults; a clone is an independent copy.
TEST(TorqueControllerParameters, KeysLabelsDefaultsAndIndependentClones)
{
	struct Expected
	{
		std::string key;
		std::string label;
	};
	struct Case
	{
		std::unique_ptr<TorqueControllerParametersInterface> parameters;
		std::vector<Expected> keys;
	};
	std::vector<Case> cases;
	// Each case lists the expected keys in order. The two force controllers use display strings as
	// keys, with empty labels for "Force (N)" and "Axis".
	cases.push_back({std::make_unique<CartesianImpedanceController::Parameters>(),
		{{"saturateTau", "Saturate tau"}, {"translationalStiffness", "Translational Stiffness (N/m)"},
			{"rotationalStiffness", "Rotational Stiffness (N/rad)"}, {"referenceFrame", "Reference Frame"},
			{"nullspaceStiffness", "Nullspace Stiffness (Nm/rad)"}}});
	cases.push_back({std::make_unique<UnalignedConstantForceTorqueController::Parameters>(),
		{{"saturateTau", "Saturate tau"}, {"Force (N)", ""}, {"Reference Frame", "Reference Frame"}, {"Axis", ""}}});
	cases.push_back({std::make_unique<ConstantForceTorqueController::Parameters>(),
		{{"saturateTau", "Saturate tau"}, {"Force (N)", ""}, {"Planar Stiffness (N/m)", "Planar Stiffness (N/m)"},
			{"Rotational Stiffness (N/rad)", "Rotational Stiffness (N/rad)"}, {"Reference Frame", "Reference Frame"},
			{"Axis", ""}}});

	for (const Case& c : cases)
	{
		const auto clone = c.parameters->clone();
		ASSERT_NE(clone, nullptr);
		// The original and its clone must write identical keys, labels and frame settings.
		for (const TorqueControllerParametersInterface* parameters : {c.parameters.get(), clone.get()})
		{
			Properties written;
			parameters->configuration(&written);
			std::vector<std::string> names;
			for (const Expected& expected : c.keys)
				names.push_back(expected.key);
			EXPECT_EQ(written.paramNames(), names);
			for (const Expected& expected : c.keys)
			{
				EXPECT_EQ(parameters->parameter(expected.key)->label(), expected.label) << expected.key;
				const bool isFrame = expected.key == "referenceFrame" || expected.key == "Reference Frame";
				if (isFrame)
				{
					EXPECT_EQ(written.paramType(expected.key), 8) << expected.key;
					EXPECT_EQ(parameters->parameter(expected.key)->attribute("values"), "World, Base, Flange, Effector");
					int frame = -1;
					// A default of 3 is the fourth entry in the values list, "Effector".
					ASSERT_TRUE(written.param(expected.key, frame));
					EXPECT_EQ(frame, 3);
				}
			}
		}

		// Changing the copy leaves the source alone.
		Properties change;
		// The clone gets saturateTau false while the source keeps its default true, showing the
		// two do not share values.
		change.setParam("saturateTau", false);
		clone->configure(&change);
		EXPECT_FALSE(static_cast<Parameter<bool>*>(clone->parameter("saturateTau"))->value());
		EXPECT_TRUE(c.parameters->saturateTau.value());
	}

	const ConstantForceTorqueController::Parameters constantForce;
	EXPECT_EQ(constantForce.force.value(), 10.0);
	EXPECT_EQ(constantForce.planarStiffness.value(), Eigen::Vector2d(150, 150));
	EXPECT_EQ(constantForce.rotationalStiffness.value(), Eigen::Vector3d(30, 30, 30));
	EXPECT_EQ(constantForce.axis.value(), Axis::Z);
	const CartesianImpedanceController::Parameters impedance;
	EXPECT_EQ(impedance.translationalStiffness.value(), Eigen::Vector3d(150, 150, 150));
	EXPECT_EQ(impedance.rotationalStiffness.value(), Eigen::Vector3d(30, 30, 30));
	EXPECT_EQ(impedance.nullspaceStiffness.value(), 0.0);
}

TEST(TorqueControllerParameters, CloneOfAnObjectThatIsNotItsTypeIsEmpty)
{
	// Stray is not a CartesianImpedanceController::Parameters, so the base clone yields nullptr.
	class Stray : public TorqueControllerParametersBase<CartesianImpedanceController::Parameters>
	{};
	EXPECT_EQ(Stray().clone(), nullptr);

	CartesianImpedanceController::Parameters source;
	source.translationalStiffness = Eigen::Vector3d(1, 2, 3);
	// clone returns the interface type, so the test casts it down before editing the copy. The
	// source keeps (1, 2, 3) and the same parameter count.
	const auto copy = source.clone();
	auto* typed = dynamic_cast<CartesianImpedanceController::Parameters*>(copy.get());
	ASSERT_NE(typed, nullptr);
	EXPECT_EQ(typed->translationalStiffness.value(), Eigen::Vector3d(1, 2, 3));
	typed->translationalStiffness = Eigen::Vector3d(9, 9, 9);
	EXPECT_EQ(source.translationalStiffness.value(), Eigen::Vector3d(1, 2, 3));
	EXPECT_EQ(source.parameters().size(), typed->parameters().size());
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
