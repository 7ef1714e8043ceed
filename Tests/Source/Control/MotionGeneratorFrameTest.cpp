/*
 * Tests the base behaviour shared by motion generators through ScriptedGenerator, a small
 * generator whose planning outcome the test sets and whose step holds the start joint positions.
 * The tests check that init needs parameters of the accepted record type, and that each init
 * replaces the start state and decides canStart. They also check that stop requests count only
 * after a successful init and stay in force through a later one, and that parameter records clone
 * only as their own type.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Control/MotionGenerator.h"
#include "Tests/Source/Runtime/StreamTestRobot.h"

namespace Kestrova {
namespace Robotics {
namespace {

// The one parameter record type that ScriptedGenerator accepts.
struct HoldParameters : MotionGeneratorParametersBase<HoldParameters>
{
	double speed = 1.0;
};

struct OtherParameters : MotionGeneratorParametersBase<OtherParameters>
{};

/// Plans successfully as long as planResult says so; holds the start joints.
class ScriptedGenerator : public MotionGenerator<Eigen::VectorXd>
{
public:
	using MotionGenerator::MotionGenerator;

	// Reports finished once a stop has been requested and commands the measured positions of the
	// start state.
	void step(const ControlIterationInfo&, MotionGeneratorOutput<Eigen::VectorXd>& output) override
	{
		output = {stopRequested.load(), false, startState->jointState.position.measured};
	}

	const RobotState* start() const { return startState.get(); }
	bool stopWasRequested() const { return stopRequested.load(); }
	bool planResult = true;

protected:
	// Planning succeeds only when planResult is true and the parameters are HoldParameters; a null
	// or foreign record fails.
	bool initImpl() override { return planResult && dynamic_cast<HoldParameters*>(parameters.get()) != nullptr; }
};

TEST(MotionGeneratorFrame, WithoutParametersInitFailsAndLogs)
{
	Log::ScopedCapture capture(Log::Debug);
	ScriptedGenerator generator(nullptr);
	const auto instance = Testing::twoJointInstance();
	EXPECT_FALSE(generator.init(*Testing::stateAt(instance, 0.1, 1)));
	EXPECT_FALSE(generator.canStart());
	EXPECT_EQ(generator.start(), nullptr);
	EXPECT_TRUE(capture->contains(Log::Error, "MotionGenerator", "No parameters provided"));
}

// Before init, requestStop is refused and records no stop; after a successful init it succeeds,
// and does so again on a repeated call.
TEST(MotionGeneratorFrame, StopRequestsCountOnlyAfterASuccessfulInit)
{
	const auto instance = Testing::twoJointInstance();
	ScriptedGenerator generator(std::make_unique<HoldParameters>());
	EXPECT_FALSE(generator.requestStop());
	EXPECT_FALSE(generator.stopWasRequested());

	ASSERT_TRUE(generator.init(*Testing::stateAt(instance, 0.1, 1)));
	EXPECT_TRUE(generator.requestStop());
	EXPECT_TRUE(generator.requestStop());
	EXPECT_TRUE(generator.stopWasRequested());

	// Planning again keeps the stop in force.
	ASSERT_TRUE(generator.init(*Testing::stateAt(instance, 0.2, 2)));
	// Calling the generator with default iteration info runs step, which reports finished because
	// the stop is still in force.
	EXPECT_TRUE(generator({}).finished);
}

// A failed second init still replaces the start state, as the timestamp of 2 shows, but makes
// canStart false.
TEST(MotionGeneratorFrame, ASecondInitReplacesTheStartAndDecidesCanStart)
{
	const auto instance = Testing::twoJointInstance();
	ScriptedGenerator generator(std::make_unique<HoldParameters>());
	ASSERT_TRUE(generator.init(*Testing::stateAt(instance, 0.1, 1)));
	generator.planResult = false;
	EXPECT_FALSE(generator.init(*Testing::stateAt(instance, 0.2, 2)));
	EXPECT_FALSE(generator.canStart());
	ASSERT_NE(generator.start(), nullptr);
	EXPECT_EQ(generator.start()->deviceTimestamp, 2u);
}

TEST(MotionGeneratorFrame, AParameterRecordOfAnotherGeneratorDoesNotPlan)
{
	const auto instance = Testing::twoJointInstance();
	ScriptedGenerator generator(std::make_unique<OtherParameters>());
	EXPECT_FALSE(generator.init(*Testing::stateAt(instance, 0.1, 1)));
}

// clone copies the whole derived record, so changing the copy leaves the original's speed at 2.5.
TEST(MotionGeneratorFrame, CloneCopiesOnlyRecordsOfItsOwnType)
{
	HoldParameters original;
	original.speed = 2.5;
	auto copy = original.clone();
	auto* typed = dynamic_cast<HoldParameters*>(copy.get());
	ASSERT_NE(typed, nullptr);
	EXPECT_EQ(typed->speed, 2.5);
	typed->speed = 1.0;
	EXPECT_EQ(original.speed, 2.5);

	// A record whose base is cloned through a foreign type yields nothing.
	struct Mismatched : MotionGeneratorParametersBase<OtherParameters>
	{
	} mismatched;
	EXPECT_EQ(mismatched.clone(), nullptr);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
