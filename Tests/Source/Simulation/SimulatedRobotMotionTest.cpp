/*
 * Exercises the simulated Panda's motion loop: starting, refusing, stopping and failing motions,
 * their signals and log lines, the timing grid of the steps, and Cartesian motions solved through
 * inverse kinematics. Streams come from createSimulatedPanda. Joint motions are driven by a
 * ScriptedJointGenerator over a shared ScriptedMotion, which records step times and can hold back,
 * refuse init, throw or return a wrong-sized set-point. SignalLog connects to the status signals
 * before a motion starts. The test then stores the motion's future in it under its mutex, so the
 * finished handler can see whether the future was already set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Host/Core/Log.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotInstance.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"
#include "Tests/Source/Simulation/TestMotionGenerators.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

const char* const category = "FakeRobotControlStream";

// The default zero wait makes this a poll that does not block; a longer wait blocks for at most
// that long.
bool isReady(const std::shared_future<bool>& future, std::chrono::milliseconds wait = std::chrono::milliseconds(0))
{
	return future.wait_for(wait) == std::future_status::ready;
}

/// The order of the status signals, and whether the motion's future was already
/// ready when the finished signal came.
struct SignalLog
{
	explicit SignalLog(StatusInterface& status)
	{
		// The handlers can run on the stream's thread, so each write to events and to the flag
		// takes the mutex.
		status.motionStarted.connect([this] { record("started"); });
		status.motionFinished.connect([this] {
			record("finished");
			std::lock_guard<std::mutex> lock(mutex);
			// The check happens when the signal fires. If the test has not yet stored the future,
			// the result is false.
			futureReadyAtFinish = future && isReady(*future);
		});
	}

	void record(const std::string& event)
	{
		std::lock_guard<std::mutex> lock(mutex);
		events.push_back(event);
	}

	std::mutex mutex;
	std::vector<std::string> events;
	// Empty until the test copies in the motion's future after startMotion returns.
	std::optional<std::shared_future<bool>> future;
	bool futureReadyAtFinish = false;
};

}  // namespace

TEST(SimulatedPanda, CreatedThroughCreateRobotStreamPublishesAboutEveryMillisecond)
{
	auto stream = createSimulatedPanda(true);
	ASSERT_TRUE(stream);
	EXPECT_EQ(stream->name(), "Fake Franka Panda Stream");
	EXPECT_EQ(stream->robotType(), "Franka Emika Panda");
	EXPECT_EQ(stream->motionLoopRate(), 1000.0);

	// It keeps publishing, and never faster than once a millisecond (a busy
	// machine only makes it slower).
	std::atomic<int> published{0};
	// Timing starts before the connection, so the elapsed time covers every counted publication.
	const auto since = std::chrono::steady_clock::now();
	auto connection = stream->signalOutput.connect([&](std::shared_ptr<const StreamData>) { ++published; });
	EXPECT_TRUE(eventually([&] { return published.load() >= 50; }, std::chrono::seconds(30)));
	connection->disconnect();
	const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
	// Only an upper bound: one publication per elapsed millisecond, plus two for the edges of the
	// window. For example, 60 ms allows at most 62.
	EXPECT_LE(published.load(), elapsed.count() + 2);

	const auto last = stream->lastRobotState();
	ASSERT_TRUE(last);
	// The published state holds only measured positions here, the same vector the stream reports;
	// desired positions and velocity are absent.
	EXPECT_EQ(last->jointState.position.measured, stream->jointPositions());
	EXPECT_FALSE(last->jointState.position.desired);
	EXPECT_FALSE(last->jointState.velocity);
}

TEST(SimulatedPanda, RunsAJointMotionToItsEndAndRefusesASecondOneMeanwhile)
{
	auto stream = createSimulatedPanda(true);
	ASSERT_TRUE(stream);
	Log::ScopedCapture log;
	SignalLog signals(*stream);
	const Eigen::VectorXd start = stream->jointPositions();

	auto script = std::make_shared<ScriptedMotion>();
	// With released false the script holds the motion active, so the second start below meets a
	// busy stream.
	script->steps = 200;
	script->released = false;
	std::unique_ptr<MotionGenerator<Eigen::VectorXd>> generator = std::make_unique<ScriptedJointGenerator>(script);
	const MotionResult result = stream->startMotion(std::move(generator));
	ASSERT_TRUE(result);
	// An accepted generator is moved into the stream, leaving the caller's pointer empty.
	EXPECT_FALSE(generator);
	{
		std::lock_guard<std::mutex> lock(signals.mutex);
		signals.future = *result;
	}
	EXPECT_TRUE(stream->isMoving());
	EXPECT_FALSE(stream->canStartNewMotion());
	EXPECT_NE(stream->activeMotionGenerator(), nullptr);

	std::unique_ptr<MotionGenerator<Eigen::VectorXd>> second =
		std::make_unique<ScriptedJointGenerator>(std::make_shared<ScriptedMotion>());
	// A refused generator stays with the caller, and the refusal is logged as an error in the
	// stream's category.
	EXPECT_FALSE(stream->startMotion(std::move(second)));
	EXPECT_TRUE(second);
	EXPECT_TRUE(log->contains(Log::Error, category, "Can't start new motion"));

	script->released = true;
	ASSERT_TRUE(isReady(*result, std::chrono::seconds(5)));
	EXPECT_TRUE(result->get());
	{
		std::lock_guard<std::mutex> lock(signals.mutex);
		EXPECT_EQ(signals.events, (std::vector<std::string>{"started", "finished"}));
		// The future was not yet ready when the finished signal came, so the signal comes before
		// the result is set.
		EXPECT_FALSE(signals.futureReadyAtFinish);
	}
	EXPECT_EQ(log->texts(Log::Info, category), (std::vector<std::string>{"Starting motion", "Motion finished"}));
	EXPECT_EQ(stream->activeMotionGenerator(), nullptr);
	EXPECT_FALSE(stream->isMoving());
	// Each step adds increment to every joint, so after 200 steps the joints sit 200 increments
	// past start.
	EXPECT_TRUE(stream->jointPositions().isApprox((start.array() + 200 * script->increment).matrix()));

	// At 1000 Hz the cycles start on a grid a period apart (the first step sees time
	// 0), and never before their slot: a late wake-up lets the next cycles catch
	// up, it never runs one early. How late they come is the machine's load, not
	// the stream's behaviour (bench/SimulatedRobot measures the rate).
	std::lock_guard<std::mutex> lock(script->mutex);
	ASSERT_EQ(script->stepTimes.size(), 200u);
	EXPECT_EQ(script->stepTimes.front(), 0.0);
	for (size_t i = 1; i < script->stepTimes.size(); ++i)
	{
		EXPECT_GT(script->stepTimes[i], script->stepTimes[i - 1]) << "step " << i;
		// Step i may not start before i milliseconds; 1e-9 allows for rounding in 0.001 * i. For
		// example, step 5 must see at least 0.005 s.
		EXPECT_GE(script->stepTimes[i], 0.001 * double(i) - 1e-9) << "step " << i;
	}
}

TEST(SimulatedPanda, AcceptsTheNextMotionTheMomentTheFutureOfThePreviousOneIsReady)
{
	auto stream = createSimulatedPanda(true);
	ASSERT_TRUE(stream);
	Log::ScopedCapture log;
	// A hundred short motions back to back. Each starts right after the previous future is ready,
	// so a refusal would show a gap between the result and the stream becoming free.
	for (int n = 0; n < 100; ++n)
	{
		auto script = std::make_shared<ScriptedMotion>();
		script->steps = 2;
		const MotionResult result = stream->startMotion(std::make_unique<ScriptedJointGenerator>(script));
		ASSERT_TRUE(result) << "motion " << n << " was refused";
		ASSERT_TRUE(isReady(*result, std::chrono::seconds(30))) << "motion " << n;
		ASSERT_TRUE(result->get()) << "motion " << n;
		// The stream ends a motion on the state the motion reached, not on one read before its last cycle.
		const auto last = stream->lastRobotState();
		ASSERT_TRUE(last);
		ASSERT_EQ(last->jointState.position.measured, stream->jointPositions()) << "motion " << n;
	}
	EXPECT_FALSE(log->contains(Log::Error, category, "Can't start new motion"));
}

TEST(SimulatedPanda, StopRequestEndsTheMotion)
{
	auto stream = createSimulatedPanda(true);
	ASSERT_TRUE(stream);
	auto script = std::make_shared<ScriptedMotion>();
	// At 1000 Hz a million steps would run for over 16 minutes, so only stopMotion can end the
	// motion within the 5 s wait.
	script->steps = 1000000;
	const MotionResult result =
		stream->startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>(new ScriptedJointGenerator(script)));
	ASSERT_TRUE(result);
	// Waiting for a few steps makes sure the motion loop is running before the stop request is
	// made.
	ASSERT_TRUE(eventually([&] {
		std::lock_guard<std::mutex> lock(script->mutex);
		return script->stepTimes.size() > 5;
	}));
	stream->stopMotion();
	ASSERT_TRUE(isReady(*result, std::chrono::seconds(5)));
	// A motion ended by a stop request still reports true, unlike one ended by a failing step.
	EXPECT_TRUE(result->get());
	EXPECT_EQ(stream->activeMotionGenerator(), nullptr);
	// Without a motion, a stop request is ignored.
	stream->stopMotion();
}

TEST(SimulatedPanda, RefusedMotionsLeaveTheGeneratorWithTheCaller)
{
	// Needed because neverPublished is built directly rather than through the factory, which would
	// register the blueprints.
	registerPandaOnce();
	auto started = createSimulatedPanda(false);
	ASSERT_TRUE(started);
	FakeFrankaControlStream neverPublished;

	struct Case
	{
		std::string label;
		FakeRobotControlStream* stream;
		bool withGenerator;
		bool refuseInit;
		std::string message;
	};
	// A directly built stream has published no state, so it refuses like a null generator. A
	// generator whose init fails is refused with a different message.
	const std::vector<Case> cases{
		{"nothing published yet", &neverPublished, true, false, "Can't start new motion"},
		{"no generator", started.get(), false, false, "Can't start new motion"},
		{"init refuses", started.get(), true, true, "initing the motion failed"},
	};
	for (const auto& c : cases)
	{
		Log::ScopedCapture log;
		auto script = std::make_shared<ScriptedMotion>();
		script->refuseInit = c.refuseInit;
		std::unique_ptr<MotionGenerator<Eigen::VectorXd>> generator;
		if (c.withGenerator)
			generator = std::make_unique<ScriptedJointGenerator>(script);
		EXPECT_FALSE(c.stream->startMotion(std::move(generator))) << c.label;
		// Whenever a generator was given, it is still with the caller after the refusal.
		EXPECT_EQ(static_cast<bool>(generator), c.withGenerator) << c.label;
		EXPECT_EQ(log->texts(Log::Error, category), std::vector<std::string>{c.message}) << c.label;
		EXPECT_FALSE(c.stream->isMoving()) << c.label;
	}
}

TEST(SimulatedPanda, AStepThatFailsEndsTheMotionWithAnErrorWithoutStoringIt)
{
	struct Case
	{
		const char* label;
		int wrongSizeFrom;
		int throwFrom;
		const char* logged;
	};
	// wrongSizeFrom and throwFrom give the first failing step, and -1 turns that failure off. Here
	// step 3 fails, so only the three steps before it are applied.
	const std::vector<Case> cases{
		{"set-point of the wrong size", 3, -1, "joint positions for a robot with 7 joints"},
		{"generator throws", -1, 3, "The motion was ended by an error: too far from the commanded pose"},
	};
	for (const Case& c : cases)
	{
		auto stream = createSimulatedPanda(true);
		ASSERT_TRUE(stream);
		Log::ScopedCapture log;
		SignalLog signals(*stream);
		const Eigen::VectorXd start = stream->jointPositions();
		auto script = std::make_shared<ScriptedMotion>();
		script->steps = 10;
		script->wrongSizeFrom = c.wrongSizeFrom;
		script->throwFrom = c.throwFrom;
		const MotionResult result =
			stream->startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>(new ScriptedJointGenerator(script)));
		ASSERT_TRUE(result) << c.label;
		ASSERT_TRUE(isReady(*result, std::chrono::seconds(5))) << c.label;
		EXPECT_FALSE(result->get()) << c.label;
		// The failing step's set-point is not applied, so the joints stay three increments past
		// start.
		EXPECT_TRUE(stream->jointPositions().isApprox((start.array() + 3 * script->increment).matrix())) << c.label;
		EXPECT_EQ(log->countContaining(c.logged), 1u) << c.label;
		// After a failure the stream accepts a new motion straight away.
		EXPECT_TRUE(stream->canStartNewMotion()) << c.label;
		std::lock_guard<std::mutex> lock(signals.mutex);
		EXPECT_EQ(signals.events, (std::vector<std::string>{"started", "finished"})) << c.label;
	}
}

TEST(SimulatedPanda, TheActiveGeneratorOutlivesItsMotionUntilTheNextOneStarts)
{
	auto stream = createSimulatedPanda(true);
	ASSERT_TRUE(stream);
	auto script = std::make_shared<ScriptedMotion>();
	script->steps = 3;
	script->released = false;
	const MotionResult result =
		stream->startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>(new ScriptedJointGenerator(script)));
	ASSERT_TRUE(result);
	// What a thread streaming goals holds while the motion ends under it.
	MotionGeneratorBase* held = stream->activeMotionGenerator();
	ASSERT_NE(held, nullptr);
	script->released = true;
	ASSERT_TRUE(isReady(*result, std::chrono::seconds(5)));
	EXPECT_EQ(stream->activeMotionGenerator(), nullptr);
	// activeMotionGenerator already reports none, but the generator taken during the motion is
	// still alive, so a call through the held pointer still works.
	EXPECT_TRUE(held->requestStop());
}

TEST(SimulatedPanda, CartesianMotionReportsItsControllerAndFollowsReachablePoses)
{
	auto stream = createSimulatedPanda(false);
	ASSERT_TRUE(stream);
	auto instance = stream->robotInstance();
	const Eigen::VectorXd start = stream->jointPositions();
	// The goal is the flange pose with each joint 0.05 rad past start, so the solver can reach it.
	const auto goalState = instance->forwardKinematics((start.array() + 0.05).matrix());
	ASSERT_TRUE(goalState && goalState->base_T_flange);
	const Eigen::Isometry3d goal = *goalState->base_T_flange;

	// With the first configuration, Native Cartesian Impedance, active, the motion logs the
	// controller's name and parameters as it starts.
	stream->activeConfiguration = stream->configurations.front();
	{
		Log::ScopedCapture log;
		const MotionResult result =
			stream->startMotion(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>>(new FixedPoseGenerator(goal, 3)));
		ASSERT_TRUE(result);
		ASSERT_TRUE(isReady(*result, std::chrono::seconds(10)));
		EXPECT_TRUE(result->get());
		const auto info = log->texts(Log::Info, "");
		ASSERT_GE(info.size(), 3u);
		EXPECT_EQ(info[0], "Using native controller: Native Cartesian Impedance");
		EXPECT_EQ(info[1], "Parameters: ");
		EXPECT_NE(info[2].find("Translational Stiffness"), std::string::npos);
	}
	const auto reached = instance->forwardKinematics(stream->jointPositions());
	ASSERT_TRUE(reached && reached->base_T_flange);
	// Three steps need not land exactly on the goal, so only closeness within 0.1 is checked.
	EXPECT_LT((reached->base_T_flange->translation() - goal.translation()).norm(), 0.1);

	ASSERT_FALSE(stream->isMoving());
	Log::ScopedCapture log;
	const Eigen::VectorXd before = stream->jointPositions();
	// A pose 5000 along x is out of reach. Each of the three steps logs an inverse-kinematics
	// error and leaves the joints unchanged, yet the motion still ends with true.
	const Eigen::Isometry3d unreachable(Eigen::Translation3d(5000.0, 0.0, 0.0));
	const MotionResult result =
		stream->startMotion(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>>(new FixedPoseGenerator(unreachable, 3)));
	ASSERT_TRUE(result);
	ASSERT_TRUE(isReady(*result, std::chrono::seconds(30)));
	EXPECT_TRUE(result->get());
	EXPECT_EQ(log->texts(Log::Error, category),
		std::vector<std::string>(3, "Inverse kinematics failed during Cartesian streaming control"));
	EXPECT_EQ(stream->jointPositions(), before);
}
