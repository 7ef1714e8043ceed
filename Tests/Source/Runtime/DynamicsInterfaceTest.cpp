/*
 * Checks how DynamicsInterfaceWithFallback picks between a robot's native dynamics and its model
 * for the Jacobian, gravity and Coriolis terms. Source 0 is NativeWithModelFallback, 1 is Native
 * and 2 is Model; any other value reports an unhandled case. TestRunner supplies no native terms,
 * while NativeGravity and NativeDynamics supply recognisable constants. Results are turned into
 * strings so a value and an error can be compared in one expectation, and each Into form is
 * checked against its value form.
 */
#include <gtest/gtest.h>

#include "Tests/Source/Runtime/RunnerTestRobot.h"
#include "Tests/Source/Runtime/StreamTestRobot.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

using Source = DynamicsInterface::Source;

/// A robot whose native gravity is a fixed vector; its other native terms stay the defaults.
class NativeGravity : public DynamicsInterfaceWithFallback
{
public:
	TorquesResult computeGravityNative(const RobotState&) override { return Eigen::VectorXd::Constant(2, 42.0); }
};

// "value" for success, otherwise the error message, so results can be compared as text.
std::string errorText(const DynamicsInterface::TorquesResult& result)
{
	return result ? "value" : result.error().message();
}

std::string errorText(const DynamicsInterface::JacobianResult& result)
{
	return result ? "value" : result.error().message();
}

// Positions (0.3, -0.4) and velocities (0.5, 0.25); only the measured quantities are set.
std::shared_ptr<const RobotState> stateWithVelocities(const std::shared_ptr<RobotInstance>& instance)
{
	JointState joints;
	joints.position.measured = Eigen::Vector2d(0.3, -0.4);
	joints.velocity = JointQuantities{Eigen::Vector2d(0.5, 0.25), std::nullopt, std::nullopt};
	return std::make_shared<const RobotState>(instance, joints, std::nullopt, 0, 0);
}

}  // namespace

TEST(DynamicsInterfaceWithFallback, SourcesChooseBetweenNativeAndModel)
{
	auto instance = twoJointInstance();
	const auto state = stateWithVelocities(instance);
	const auto& model = *instance->model();
	const Eigen::VectorXd q = state->jointState.position.measured;

	// A runner without native dynamics, used only through its DynamicsInterface base.
	TestRunner runner(nullptr, instance, RateLimits{});
	DynamicsInterface& dynamics = runner;

	EXPECT_EQ(errorText(dynamics.computeJacobian(*state, Source::Native)),
		"Native Jacobian computation not implemented for this robot model");
	EXPECT_EQ(errorText(dynamics.computeGravity(*state, Source::Native)),
		"Native gravity computation not implemented for this robot model");
	EXPECT_EQ(errorText(dynamics.computeCoriolis(*state, Source::Native)),
		"Native Coriolis computation not implemented for this robot model");

	// Without native dynamics, the model answers for source 0 exactly as for source 2.
	const auto jacobian = model.computeJacobian(q);
	ASSERT_TRUE(jacobian) << jacobian.error().message();
	for (Source source : {Source::NativeWithModelFallback, Source::Model})
	{
		const auto result = dynamics.computeJacobian(*state, source);
		ASSERT_TRUE(result);
		EXPECT_EQ(result.value(), jacobian.value());
		EXPECT_EQ(errorText(dynamics.computeGravity(*state, source)), errorText(model.computeGravity(q)));
		EXPECT_EQ(errorText(dynamics.computeCoriolis(*state, source)),
			errorText(model.computeCoriolis(q, state->jointState.velocity->measured)));
	}

	// 3 lies past the last enumerator and reaches the unhandled branch for every term.
	const auto outOfRange = static_cast<Source>(3);
	for (const std::string& text : {errorText(dynamics.computeJacobian(*state, outOfRange)),
			 errorText(dynamics.computeGravity(*state, outOfRange)), errorText(dynamics.computeCoriolis(*state, outOfRange))})
		EXPECT_EQ(text, "Unhandled case in ModelInterfaceBase::computeWithFallback");
}

TEST(DynamicsInterfaceWithFallback, NativeValuesWinAndMissingVelocitiesAreReported)
{
	auto instance = twoJointInstance();
	NativeGravity dynamics;
	const auto moving = stateWithVelocities(instance);
	for (Source source : {Source::NativeWithModelFallback, Source::Native})
	{
		const auto gravity = dynamics.computeGravity(*moving, source);
		ASSERT_TRUE(gravity);
		EXPECT_EQ(gravity.value(), Eigen::VectorXd::Constant(2, 42.0));
	}

	const auto still = stateAt(instance, 0.1, 0);
	// The still state gives no velocity. With no native Coriolis, both sources reach the model,
	// which reports the missing velocity.
	for (Source source : {Source::NativeWithModelFallback, Source::Model})
		EXPECT_EQ(
			errorText(dynamics.computeCoriolis(*still, source)), "Joint velocity is not available, cannot compute Coriolis");

	// With no robot instance there is no model, so the Model source cannot produce a Jacobian.
	const RobotState orphan(nullptr, still->jointState, std::nullopt, 0, 0);
	EXPECT_FALSE(dynamics.computeJacobian(orphan, Source::Model));
}

namespace {

/// A robot with native values for all three terms, recognisable by their constant.
class NativeDynamics : public DynamicsInterfaceWithFallback
{
public:
	TorquesResult computeCoriolisNative(const RobotState&) override { return Eigen::VectorXd::Constant(2, 1.0); }
	JacobianResult computeJacobianNative(const RobotState&) override
	{
		return Eigen::Matrix<double, 6, Eigen::Dynamic>::Constant(6, 2, 2.0);
	}
	TorquesResult computeGravityNative(const RobotState&) override { return Eigen::VectorXd::Constant(2, 3.0); }
};

/// "model" when the result is the model's (value or error), else "native" or the error text.
template <typename Result>
std::string origin(const Result& result, const Result& model)
{
	if (!result)
		return !model && model.error().message() == result.error().message() ? "model" : result.error().message();
	if (model && result.value().size() == model.value().size() && result.value() == model.value())
		return "model";
	return "native";
}

/// The answer of an Into form as the value form's result.
template <typename Result, typename Into>
Result intoResult(const Into& computeInto)
{
	typename Result::value_type value;
	if (auto error = computeInto(value))
		return Utils::makeUnexpected(std::move(*error));
	return value;
}

}  // namespace

TEST(DynamicsInterfaceWithFallback, EverySourceForEveryTermWithAndWithoutNativeDynamics)
{
	auto instance = twoJointInstance();
	const auto moving = stateWithVelocities(instance);
	const auto still = stateAt(instance, 0.1, 0);
	const auto& model = *instance->model();
	NativeDynamics native;
	TestRunner plain(nullptr, instance, RateLimits{});

	const std::string noVelocity = "Joint velocity is not available, cannot compute Coriolis";
	const std::string unhandled = "Unhandled case in ModelInterfaceBase::computeWithFallback";
	struct Case
	{
		std::string term;
		bool hasNative;
		int source;
		bool withVelocity;
		std::string expected;
	};
	// Fields are term, whether native dynamics exist, source number, whether the state has
	// velocities, and the expected origin or error text. Native Coriolis succeeds without
	// velocities, but the Model source then still reports them missing.
	const std::vector<Case> cases{
		{"Jacobian", false, 0, true, "model"},
		{"Jacobian", false, 1, true, "Native Jacobian computation not implemented for this robot model"},
		{"Jacobian", false, 2, true, "model"},
		{"Jacobian", false, 3, true, unhandled},
		{"Jacobian", true, 0, true, "native"},
		{"Jacobian", true, 1, true, "native"},
		{"Jacobian", true, 2, true, "model"},
		{"Gravity", false, 0, true, "model"},
		{"Gravity", false, 1, true, "Native gravity computation not implemented for this robot model"},
		{"Gravity", false, 2, true, "model"},
		{"Gravity", false, 3, true, unhandled},
		{"Gravity", true, 0, true, "native"},
		{"Gravity", true, 2, true, "model"},
		{"Coriolis", false, 0, true, "model"},
		{"Coriolis", false, 1, true, "Native Coriolis computation not implemented for this robot model"},
		{"Coriolis", false, 2, true, "model"},
		{"Coriolis", false, 0, false, noVelocity},
		{"Coriolis", false, 2, false, noVelocity},
		{"Coriolis", false, 3, true, unhandled},
		{"Coriolis", true, 0, false, "native"},
		{"Coriolis", true, 2, false, noVelocity},
	};
	for (const auto& c : cases)
	{
		DynamicsInterface& dynamics =
			c.hasNative ? static_cast<DynamicsInterface&>(native) : static_cast<DynamicsInterface&>(plain);
		const RobotState& state = c.withVelocity ? *moving : *still;
		const Eigen::VectorXd q = state.jointState.position.measured;
		const auto source = static_cast<Source>(c.source);
		// The Into forms answer as the value forms do, asked after them and before.
		for (const bool into : {false, true, false})
		{
			std::string actual;
			if (c.term == "Jacobian")
				actual = origin(into ? intoResult<DynamicsInterface::JacobianResult>(
										   [&](auto& value) { return dynamics.computeJacobianInto(state, source, value); })
									 : dynamics.computeJacobian(state, source),
					model.computeJacobian(q));
			else if (c.term == "Gravity")
				actual = origin(into ? intoResult<DynamicsInterface::TorquesResult>(
										   [&](auto& value) { return dynamics.computeGravityInto(state, source, value); })
									 : dynamics.computeGravity(state, source),
					model.computeGravity(q));
			else
				actual = origin(into ? intoResult<DynamicsInterface::TorquesResult>(
										   [&](auto& value) { return dynamics.computeCoriolisInto(state, source, value); })
									 : dynamics.computeCoriolis(state, source),
					c.withVelocity ? model.computeCoriolis(q, state.jointState.velocity->measured)
								   : DynamicsInterface::TorquesResult(Eigen::VectorXd()));
			EXPECT_EQ(actual, c.expected) << c.term << " native=" << c.hasNative << " source=" << c.source
										  << " velocity=" << c.withVelocity << " into=" << into;
		}
	}
}
