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

std::string errorText(const DynamicsInterface::TorquesResult& result)
{
	return result ? "value" : result.error().message();
}

std::string errorText(const DynamicsInterface::JacobianResult& result)
{
	return result ? "value" : result.error().message();
}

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

	TestRunner runner(nullptr, instance, RateLimits{});
	DynamicsInterface& dynamics = runner;

	EXPECT_EQ(errorText(dynamics.computeJacobian(*state, Source::Native)), "Native Jacobian computation not implemented for this robot model");
	EXPECT_EQ(errorText(dynamics.computeGravity(*state, Source::Native)), "Native gravity computation not implemented for this robot model");
	EXPECT_EQ(errorText(dynamics.computeCoriolis(*state, Source::Native)), "Native Coriolis computation not implemented for this robot model");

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

	const auto outOfRange = static_cast<Source>(3);
	for (const std::string& text : {errorText(dynamics.computeJacobian(*state, outOfRange)), errorText(dynamics.computeGravity(*state, outOfRange)),
			 errorText(dynamics.computeCoriolis(*state, outOfRange))})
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
	for (Source source : {Source::NativeWithModelFallback, Source::Model})
		EXPECT_EQ(errorText(dynamics.computeCoriolis(*still, source)), "Joint velocity is not available, cannot compute Coriolis");

	const RobotState orphan(nullptr, still->jointState, std::nullopt, 0, 0);
	EXPECT_FALSE(dynamics.computeJacobian(orphan, Source::Model));
}
