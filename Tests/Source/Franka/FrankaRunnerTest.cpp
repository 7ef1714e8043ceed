/*
 * Tests FrankaRunner against a simulated robot reached through libfranka. Before each test, SetUp
 * registers the simulation once, serves a ScopedSimulatedPanda at the test's own address, and
 * builds a runner for it with fixed rate limits and the first configuration active. Tests start
 * motions with generators from Testing::holdFor or ScriptedGenerator, and outcome(motion) turns
 * each MotionResult into "true" or "broken promise". The simulation is steered through its
 * setters: guiding, user stop, reflexes, dropped links, failed model loads, refused real-time
 * scheduling. Because the runner's status follows the robot's state stream, status is awaited with
 * eventually() rather than read once.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <franka/exception.h>

#include "Host/Core/Log.h"
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"
#include "Source/Franka/FrankaLocation.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/Franka/FrankaRunner.h"
#include "Source/Runtime/RobotInstance.h"
#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/simulation/SimulatedPandaRegistry.h"
#include "Support/franka/src/RealtimeScheduling.h"
#include "Tests/Source/Franka/FrankaTestSupport.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using franka::simulation::ScopedSimulatedPanda;
using Testing::eventually;
using Testing::outcome;

const std::string category = "Robotics.FrankaRunner";

/// A runner for a simulated Panda served at an address of the test's own.
class FrankaRunnerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Registers the simulation once for the whole test program; it must come before a
		// ScopedSimulatedPanda is built.
		Testing::registerPandaOnce();
		panda = std::make_unique<ScopedSimulatedPanda>(Testing::testAddress());
		instance = std::make_shared<RobotInstance>(frankaPandaArmRobotModel());
		runner = std::make_unique<FrankaRunner>(FrankaLocation(panda->address()), instance, RateLimits{100.0, 1.0, 100.0, 2.0});
		// As the motion panel does before each motion.
		runner->activeConfiguration = runner->configurations.front();
	}

	// The runner goes first, so it disconnects while the simulated robot still exists.
	void TearDown() override
	{
		runner.reset();
		panda.reset();
	}

	// Polls until the status matches or eventually() gives up; a single read right after a change
	// would race the state stream.
	bool statusBecomes(int status)
	{
		return eventually([&] { return runner->status() == status; });
	}

	std::unique_ptr<ScopedSimulatedPanda> panda;
	std::shared_ptr<RobotInstance> instance;
	std::unique_ptr<FrankaRunner> runner;
};

TEST_F(FrankaRunnerTest, StatusFollowsTheConnectionTheMotionAndTheRobotsMode)
{
	// Before connect, status 0 and none of the state queries hold.
	EXPECT_EQ(runner->status(), 0);
	EXPECT_FALSE(runner->isConnected());
	EXPECT_FALSE(runner->canStartNewMotion() || runner->isMoving() || runner->isError());

	ASSERT_TRUE(runner->connect());
	struct Case
	{
		const char* name;
		std::function<void()> change;
		int status;
		std::function<void()> undo;
	};
	// The first * opens the unique_ptr and the second gives the SimulatedPanda that the scope
	// object holds.
	franka::simulation::SimulatedPanda& robot = **panda;
	// Each case changes the robot, awaits the expected status, then undoes the change and awaits
	// status 2 again, so every case starts from the same ready state.
	const std::vector<Case> cases = {
		{"idle", [] {}, 2, [] {}},
		{"guided by hand", [&] { robot.setGuiding(true); }, 4, [&] { robot.setGuiding(false); }},
		{"user stop", [&] { robot.setUserStop(true); }, 1, [&] { robot.setUserStop(false); }},
		{"reflex", [&] { robot.triggerReflex(); }, 5, [&] { EXPECT_TRUE(runner->tryRecoverFromError()); }},
		{"other mode", [&] { robot.setRobotMode(franka::RobotMode::kOther); }, 5,
			[&] { robot.setRobotMode(franka::RobotMode::kIdle); }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		c.change();
		// Status 5 is the only one for which isError() holds, and 2 the only one for which
		// canStartNewMotion() holds.
		EXPECT_TRUE(statusBecomes(c.status)) << runner->status();
		EXPECT_EQ(runner->isError(), c.status == 5);
		EXPECT_EQ(runner->canStartNewMotion(), c.status == 2);
		c.undo();
		EXPECT_TRUE(statusBecomes(2));
	}

	// A 300-step hold is long enough that status 3 and isMoving() can be read right after
	// startMotion returns.
	const MotionResult motion = runner->startMotion(Testing::holdFor(300));
	ASSERT_TRUE(motion);
	EXPECT_EQ(runner->status(), 3);
	EXPECT_TRUE(runner->isMoving());
	// outcome() waits for the motion's result, after which the status returns to 2.
	EXPECT_EQ(outcome(motion), "true");
	EXPECT_TRUE(statusBecomes(2));

	// Disconnecting with no motion running succeeds and puts the status back to 0.
	EXPECT_TRUE(runner->disconnect());
	EXPECT_EQ(runner->status(), 0);
}

TEST_F(FrankaRunnerTest, AcceptsTheNextMotionTheMomentTheFutureOfThePreviousOneIsReady)
{
	ASSERT_TRUE(runner->connect());
	ASSERT_TRUE(statusBecomes(2));
	// Twenty short motions started back to back. Each must be accepted as soon as the previous
	// result is ready, without waiting for a later status update.
	for (int n = 0; n < 20; ++n)
	{
		const MotionResult motion = runner->startMotion(Testing::holdFor(3));
		ASSERT_TRUE(motion) << "motion " << n << " was refused with status " << runner->status();
		ASSERT_EQ(outcome(motion), "true") << "motion " << n;
	}
}

TEST_F(FrankaRunnerTest, MonitoringCallbacksSeeTheFirstAndEveryTenthQueuedState)
{
	std::mutex mutex;
	std::vector<std::uint64_t> monitored;
	// The callback runs on another thread, so every access to monitored, here and below, takes the
	// mutex.
	runner->addMonitoringCallback([&](const franka::RobotState& state) {
		std::lock_guard<std::mutex> lock(mutex);
		monitored.push_back(state.time.toMSec());
	});
	std::vector<std::uint64_t> stepped;
	auto generator = std::make_unique<Testing::ScriptedGenerator<Eigen::VectorXd>>(
		[&](const ControlIterationInfo& info, const RobotState& start, bool) {
			stepped.push_back(info.robotState->deviceTimestamp);
			// The motion finishes on iteration 11, the twelfth, since 11 + 1 >= 12; each step
			// records the timestamp of the state it was given.
			return MotionGeneratorOutput<Eigen::VectorXd>{info.iteration + 1 >= 12, false, start.jointState.position.measured};
		});
	ASSERT_TRUE(runner->connect());
	ASSERT_EQ(outcome(runner->startMotion(std::move(generator))), "true");
	ASSERT_EQ(stepped.size(), 12u);
	// The monitor publishes the queue after the loop; give it a moment.
	EXPECT_TRUE(eventually([&] {
		std::lock_guard<std::mutex> lock(mutex);
		return monitored.size() >= 2;
	}));
	// After the first two arrive, a short wait gives any extra callback time to show up, so the
	// exact comparison below would catch it.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	std::lock_guard<std::mutex> lock(mutex);
	// With 12 steps, the first and every tenth state are those of steps 0 and 10. Their times in
	// milliseconds must equal the timestamps the generator saw.
	EXPECT_EQ(monitored, (std::vector<std::uint64_t>{stepped[0], stepped[10]}));
}

TEST_F(FrankaRunnerTest, ConnectionFailuresAndAMissingModel)
{
	Log::ScopedCapture log;
	// No simulation listens at this address, so connect fails and the status stays 0.
	FrankaRunner unreachable(FrankaLocation("198.51.100.9"), instance, RateLimits{});
	EXPECT_FALSE(unreachable.connect());
	EXPECT_TRUE(log->contains(Log::Error, category, "Could not connect to Franka Panda at IP 198.51.100.9"));
	EXPECT_EQ(unreachable.status(), 0);
	// With no state, endEffectorOffset() falls back to identity and logs that no state data
	// exists.
	EXPECT_TRUE(Eigen::Isometry3d(unreachable.endEffectorOffset()).isApprox(Eigen::Isometry3d::Identity()));
	EXPECT_TRUE(log->contains(Log::Error, category, "Not yet connected to the robot, there is no state data!"));

	(*panda)->failModelLoading(true);
	// A failed model load still lets connect succeed; the runner logs it and uses generic
	// dynamics.
	ASSERT_TRUE(runner->connect());
	EXPECT_TRUE(
		log->contains(Log::Error, category, "Could not load the robot model from the Franka Panda at IP " + panda->address()));
	EXPECT_TRUE(log->contains(Log::Error, category, "Generic robot dynamics will be used instead of the Franka ones"));
	// The state is kept from this connection and reused for the Coriolis query after the
	// reconnect.
	const RobotState state = *runner->lastState();
	// Gravity comes back as an error value, not a number, while no model is loaded.
	auto gravity = runner->computeGravityNative(state);
	ASSERT_FALSE(gravity.hasValue());
	EXPECT_EQ(gravity.error().message(), "FrankaRunner: No Franka model loaded, can't compute gravity");

	(*panda)->failModelLoading(false);
	ASSERT_TRUE(runner->connect());
	// Even with model loading restored and a new connect, the Coriolis query on the kept state
	// returns an error with its own message.
	auto coriolis = runner->computeCoriolisNative(state);
	ASSERT_FALSE(coriolis.hasValue());
	EXPECT_EQ(coriolis.error().message(), "FrankaRunner: can't compute Coriolis forces");
}

TEST_F(FrankaRunnerTest, RefusedMotionsLeaveTheGeneratorWithTheCaller)
{
	Log::ScopedCapture log;
	struct Case
	{
		const char* name;
		std::function<void()> prepare;
		std::unique_ptr<MotionGenerator<Eigen::VectorXd>> generator;
		std::string message;
	};
	// Built with push_back because Case holds a unique_ptr, which an initializer list could only
	// copy.
	std::vector<Case> cases;
	cases.push_back({"not connected", [] {}, Testing::holdFor(10), "The robot is not ready to start a motion"});
	// Connecting here leaves the runner connected for every later case, which rely on it.
	cases.push_back({"no generator", [&] { ASSERT_TRUE(runner->connect()); }, nullptr, "Invalid motion generator"});
	// An empty RateLimits makes the joint velocity limit 0, and the motion is refused before it
	// starts.
	cases.push_back({"no velocity limit", [&] { runner->setRateLimits(RateLimits{}); }, Testing::holdFor(10),
		"The joint velocity limit is 0 rad/s, so the robot could not move; set the rate limits before starting a motion"});
	cases.push_back({"generator cannot plan",
		[&] {
			// The velocity limit is set back to 1, so the refusal in this case comes from the
			// generator's failed planning alone.
			runner->setRateLimits(RateLimits{100, 1, 100, 1});
		},
		std::make_unique<Testing::ScriptedGenerator<Eigen::VectorXd>>(nullptr, false),
		"The motion generator could not plan the motion from the robot's state; no motion started"});
	cases.push_back({"guided by hand",
		[&] {
			(*panda)->setGuiding(true);
			// Guiding must first show as status 4; otherwise the refusal could come from an
			// earlier state.
			ASSERT_TRUE(statusBecomes(4));
		},
		Testing::holdFor(10), "The robot is not ready to start a motion"});
	for (Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		c.prepare();
		const bool hadGenerator = static_cast<bool>(c.generator);
		// std::move only casts; a refused startMotion must leave the generator in c.generator.
		EXPECT_FALSE(runner->startMotion(std::move(c.generator)));
		// A case without a generator stays without one, and one with a generator still has it, so
		// the caller keeps ownership on every refusal.
		EXPECT_EQ(static_cast<bool>(c.generator), hadGenerator);
		EXPECT_TRUE(log->contains(Log::Error, "FrankaRunner::startMotion", c.message));
		EXPECT_NE(runner->status(), 3);
	}
}

TEST_F(FrankaRunnerTest, ReflexDuringAMotionIsReportedAndRecoveryMakesTheRobotReady)
{
	Log::ScopedCapture log;
	std::vector<std::size_t> logSizes;
	// Counts how many records each exception report carries; one report of 50 records is expected
	// below.
	runner->addExceptionLoggingCallback([&](const std::vector<franka::Record>& records) { logSizes.push_back(records.size()); });
	ASSERT_TRUE(runner->connect());
	(*panda)->injectReflexAtControlCycle(500);
	// The reflex at cycle 500 ends the 5000-step hold, and the result comes back as "broken
	// promise" rather than a value.
	EXPECT_EQ(outcome(runner->startMotion(Testing::holdFor(5000))), "broken promise");
	const auto reports = log->texts(Log::Error, category);
	ASSERT_GE(reports.size(), 2u);
	// The last two errors are the interruption report with its iteration count, followed by the
	// reason.
	EXPECT_EQ(reports[reports.size() - 2].rfind("Control loop interrupted after 500 iterations in ", 0), 0u)
		<< reports[reports.size() - 2];
	EXPECT_EQ(reports.back().rfind("Reason for failure:\n", 0), 0u);
	EXPECT_EQ(logSizes, (std::vector<std::size_t>{50}));
	EXPECT_TRUE(statusBecomes(5));

	// Recovery takes the robot from status 5 back to ready, and a new motion then completes.
	EXPECT_TRUE(runner->tryRecoverFromError());
	EXPECT_TRUE(statusBecomes(2));
	EXPECT_EQ(outcome(runner->startMotion(Testing::holdFor(20))), "true");
}

TEST_F(FrankaRunnerTest, StopsEndMotionsWithoutAReport)
{
	Log::ScopedCapture log;
	ASSERT_TRUE(runner->connect());
	// A generator that decelerates on a stop request and then finishes.
	MotionResult motion = runner->startMotion(Testing::holdFor(100000));
	ASSERT_TRUE(motion);
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	// A stop during a long hold lets the generator finish: the result is "true" and no
	// interruption is reported.
	runner->stopMotion();
	EXPECT_EQ(outcome(motion), "true");
	EXPECT_EQ(log->countContaining("Control loop interrupted"), 0u);

	// Without a motion the robot itself is stopped, and stays ready.
	EXPECT_TRUE(statusBecomes(2));
	// With no motion running, stopMotion() warns and stops the robot itself, and the robot stays
	// ready for the next motion.
	runner->stopMotion();
	EXPECT_TRUE(log->contains(
		Log::Warning, category, "Neither a motion generator nor a pure torque controller are active; requesting stop"));
	EXPECT_TRUE(statusBecomes(2));
	EXPECT_EQ(outcome(runner->startMotion(Testing::holdFor(10))), "true");
}

TEST_F(FrankaRunnerTest, WrongSetpointsAndTooFastJointsEndTheMotionWithTheRobotHeld)
{
	Log::ScopedCapture log;
	ASSERT_TRUE(runner->connect());
	// Builds a generator that runs 2000 iterations and sends value(info, start position) as each
	// set-point.
	const auto scripted = [](std::function<Eigen::VectorXd(const ControlIterationInfo&, const Eigen::VectorXd&)> value) {
		return std::make_unique<Testing::ScriptedGenerator<Eigen::VectorXd>>(
			[value](const ControlIterationInfo& info, const RobotState& start, bool) {
				return MotionGeneratorOutput<Eigen::VectorXd>{
					info.iteration >= 2000, false, value(info, start.jointState.position.measured)};
			});
	};
	struct Case
	{
		const char* name;
		std::unique_ptr<MotionGenerator<Eigen::VectorXd>> generator;
		std::string message;
	};
	std::vector<Case> cases;
	// A NaN in joint 3 at iteration 20 must end the motion.
	cases.push_back({"not a number", scripted([](const ControlIterationInfo& info, Eigen::VectorXd q) {
						 if (info.iteration == 20)
							 q[2] = std::nan("");
						 return q;
					 }),
		"The motion generator gave an invalid set-point (too few joints or not a number); the motion ends"});
	// Only the first six joints are sent, which counts as an invalid set-point.
	cases.push_back(
		{"six joints", scripted([](const ControlIterationInfo&, const Eigen::VectorXd& q) { return Eigen::VectorXd(q.head(6)); }),
			"The motion generator gave an invalid set-point (too few joints or not a number); the motion ends"});
	// Joint 4 moves at -0.5 rad/s against a limit of 0.2: the negative direction trips too.
	cases.push_back({"too fast backwards", scripted([](const ControlIterationInfo& info, Eigen::VectorXd q) {
						 const double t = info.timeSinceStart;
						 // Joint index 3 moves back by 2.5·t² until t = 0.1 s, so its speed rises
						 // as 5t up to 0.5 rad/s, then goes on at 0.5 rad/s. The 0.2 rad/s limit
						 // is passed at t = 0.04 s.
						 q[3] -= t < 0.1 ? 0.5 * t * t / 0.2 : 0.025 + 0.5 * (t - 0.1);
						 return q;
					 }),
		"Exceeded joint velocity"});
	// Applies to every case, but only the third moves fast enough to reach it.
	runner->setRateLimits(RateLimits{100, 0.2, 100, 1});
	for (Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const Eigen::VectorXd before = runner->lastState()->jointState.position.measured;
		// Each bad generator ends its motion without a value.
		EXPECT_EQ(outcome(runner->startMotion(std::move(c.generator))), "broken promise");
		EXPECT_TRUE(log->contains(Log::Error, category, c.message));
		EXPECT_TRUE(statusBecomes(2));
		const Eigen::VectorXd after = runner->lastState()->jointState.position.measured;
		EXPECT_TRUE(after.allFinite());
		// All positions stay finite and within 0.1 rad of where they were before the motion, so
		// the robot was held in place.
		EXPECT_LT((after - before).cwiseAbs().maxCoeff(), 0.1);
	}
}

TEST_F(FrankaRunnerTest, NativeControllersCollisionPresetsAndEndEffector)
{
	Log::ScopedCapture log;
	ASSERT_TRUE(runner->connect());
	franka::simulation::SimulatedPanda& robot = **panda;

	// Configuration 1 with Stiffness 300 sets all seven joint impedances to 300 and selects joint
	// impedance control.
	runner->activeConfiguration = runner->configurations.at(1);
	runner->activeConfiguration.parameters.setParam("Stiffness", 300);
	EXPECT_EQ(outcome(runner->startMotion(Testing::holdFor(5))), "true");
	EXPECT_EQ(robot.jointImpedance(), (std::array<double, 7>{{300, 300, 300, 300, 300, 300, 300}}));
	EXPECT_EQ(robot.lastControllerMode(), franka::ControllerMode::kJointImpedance);

	runner->activeConfiguration = runner->configurations.at(0);
	EXPECT_TRUE(statusBecomes(2));
	EXPECT_EQ(outcome(runner->startMotion(Testing::holdFor(5))), "true");
	EXPECT_EQ(robot.cartesianImpedance(), (std::array<double, 6>{{1000, 1000, 1000, 100, 100, 100}}));
	EXPECT_EQ(robot.lastControllerMode(), franka::ControllerMode::kCartesianImpedance);

	// An unknown configuration that is not native makes the motion fail with "Not tested yet!".
	runner->activeConfiguration = ControllerConfiguration{"Something", false, Properties()};
	EXPECT_TRUE(statusBecomes(2));
	EXPECT_EQ(outcome(runner->startMotion(Testing::holdFor(5))), "broken promise");
	EXPECT_TRUE(log->contains(Log::Error, category, "Not tested yet!"));
	// Marked native, the same unknown name runs with native Cartesian impedance and logs an error.
	runner->activeConfiguration.native = true;
	EXPECT_TRUE(statusBecomes(2));
	EXPECT_EQ(outcome(runner->startMotion(Testing::holdFor(5))), "true");
	EXPECT_TRUE(log->contains(Log::Error, category, "Unknown native controller Something; using native Cartesian impedance"));

	struct PresetCase
	{
		CollisionDetectionPreset preset;
		bool applied;
		double accelerationTorque;
		double nominalForce;
	};
	// Preset value 3 is not applied, so the robot keeps the behavior of the preset before it
	// (Compliant), and the active setting stays Compliant.
	for (const PresetCase& c :
		{PresetCase{CollisionDetectionPreset::Careful, true, 20, 10}, PresetCase{CollisionDetectionPreset::Off, true, 100, 100},
			PresetCase{CollisionDetectionPreset::Compliant, true, 100, 100},
			PresetCase{static_cast<CollisionDetectionPreset>(3), false, 100, 100}})
	{
		SCOPED_TRACE(static_cast<int>(c.preset));
		EXPECT_EQ(runner->activateCollisionPreset(c.preset), c.applied);
		const auto behavior = robot.collisionBehavior();
		EXPECT_EQ(behavior.upperTorqueAcceleration[6], c.accelerationTorque);
		EXPECT_EQ(behavior.lowerForceNominal[5], c.nominalForce);
	}
	EXPECT_TRUE(log->contains(Log::Error, category, "Unknown collision detection preset"));
	EXPECT_EQ(runner->activeCollisionSetting(), CollisionDetectionPreset::Compliant);

	// The nominal end effector itself means no offset from it.
	EXPECT_TRUE(runner->setEndEffectorOffset(runner->nominalEndEffectorOffset()));
	// Setting the nominal offset leaves an identity transform from the nominal end effector, which
	// reaches the robot's state asynchronously.
	EXPECT_TRUE(
		eventually([&] { return Eigen::Map<const Eigen::Matrix4d>(robot.currentState().NE_T_EE.data()).isIdentity(1e-12); }));
	Eigen::Isometry3d tool = Eigen::Isometry3d::Identity();
	tool.translation() = Eigen::Vector3d(0, 0, 100);
	EXPECT_TRUE(runner->setEndEffectorOffset(tool));
	EXPECT_TRUE(eventually([&] { return std::abs(runner->endEffectorOffset().translation().z() - 100.0) < 1e-9; }));
	// The load mass reaches the robot's state asynchronously, so it is awaited.
	EXPECT_TRUE(runner->setLoad(0.5, Eigen::Vector3d(0, 0, 0.05), Eigen::Matrix3d::Identity() * 1e-3));
	EXPECT_TRUE(eventually([&] { return robot.currentState().m_load == 0.5; }));

	// Not while moving; and no disconnect either.
	MotionResult motion = runner->startMotion(Testing::holdFor(100000));
	ASSERT_TRUE(motion);
	// While a motion runs, offset and load changes are refused.
	EXPECT_FALSE(runner->setEndEffectorOffset(tool));
	EXPECT_FALSE(runner->setLoad(0.1, Eigen::Vector3d::Zero(), Eigen::Matrix3d::Zero()));
	// Disconnect is refused too, with a warning, and the runner stays connected.
	EXPECT_FALSE(runner->disconnect());
	EXPECT_TRUE(log->contains(Log::Warning, category, "Tried disconnecting from the robot during a motion"));
	EXPECT_TRUE(runner->isConnected());
	// The hold ends only once stopped; it finishes with "true".
	runner->stopMotion();
	EXPECT_EQ(outcome(motion), "true");
}

/// A runner starts without an active controller: a motion before a caller chose
/// one ends at once, with the specified refusal, and nothing reaches the robot.
TEST_F(FrankaRunnerTest, AMotionBeforeAControllerIsChosenEndsAtOnce)
{
	Log::ScopedCapture log;
	// Built without the fixture's activeConfiguration step, so it has two configurations but no
	// active one.
	FrankaRunner fresh(FrankaLocation(panda->address()), instance, RateLimits{100.0, 1.0, 100.0, 2.0});
	EXPECT_TRUE(fresh.activeConfiguration.name.empty());
	EXPECT_FALSE(fresh.activeConfiguration.native);
	EXPECT_EQ(fresh.configurations.size(), 2u);
	ASSERT_TRUE(fresh.connect());
	ASSERT_TRUE(eventually([&] { return fresh.canStartNewMotion(); }));
	EXPECT_EQ(outcome(fresh.startMotion(Testing::holdFor(10))), "broken promise");
	EXPECT_TRUE(log->contains(Log::Error, category, "Not tested yet!"));
	// No control loop reached the robot, so the motion ended before any command was sent.
	EXPECT_EQ((*panda)->controlLoops(), 0u);
}

/// The runner asks for real-time scheduling; where the computer cannot give it,
/// a motion fails at once and the message says what to change.
TEST_F(FrankaRunnerTest, AMotionWithoutRealtimeSchedulingFailsAndSaysWhatToChange)
{
	Log::ScopedCapture log;
	ASSERT_TRUE(runner->connect());
	// Both refused real-time sources must give the same failure and the same advice.
	for (const auto source :
		{franka::detail::RealtimeSource::KernelWithoutRealtime, franka::detail::RealtimeSource::PriorityRefused})
	{
		SCOPED_TRACE(static_cast<int>(source));
		log->clear();
		(*panda)->setRealtimeSource(source);
		// The robot must be ready again before each motion, so the refusal comes from scheduling
		// alone.
		ASSERT_TRUE(statusBecomes(2));
		EXPECT_EQ(outcome(runner->startMotion(Testing::holdFor(10))), "broken promise");
		const auto errors = log->texts(Log::Error, category);
		ASSERT_GE(errors.size(), 3u);
		// The second-last error holds the reason from libfranka, and the last one says what to
		// change on the computer.
		EXPECT_EQ(errors[errors.size() - 2].rfind("Reason for failure:\nlibfranka: ", 0), 0u) << errors[errors.size() - 2];
		EXPECT_NE(errors.back().find("real-time (PREEMPT_RT) kernel"), std::string::npos) << errors.back();
		EXPECT_NE(errors.back().find("the right to real-time priority"), std::string::npos) << errors.back();
		EXPECT_EQ((*panda)->controlLoops(), 0u) << "nothing reached the robot";
		EXPECT_TRUE(statusBecomes(2)) << "the robot stays ready";
	}
	(*panda)->setRealtimeSource(franka::detail::RealtimeSource::Granted);
	// With real-time scheduling granted again, a motion completes.
	EXPECT_EQ(outcome(runner->startMotion(Testing::holdFor(10))), "true");
}

TEST_F(FrankaRunnerTest, ALostLinkEndsTheMotionAndTheConnection)
{
	Log::ScopedCapture log;
	ASSERT_TRUE(runner->connect());
	MotionResult motion = runner->startMotion(Testing::holdFor(100000));
	ASSERT_TRUE(motion);
	// The link goes while the robot runs the motion's control loop.
	ASSERT_TRUE(eventually([&] { return (*panda)->controlLoops() > 0; }));
	(*panda)->dropConnection();
	// The dropped link ends the motion without a value and reports the reason once.
	EXPECT_EQ(outcome(motion), "broken promise");
	EXPECT_EQ(log->countContaining("Reason for failure:\n"), 1u);
	// Status 0: the lost link also ends the connection, so the next motion is refused.
	EXPECT_TRUE(statusBecomes(0));
	EXPECT_EQ(log->countContaining("Lost the connection to the Franka robot at IP " + panda->address()), 1u);
	EXPECT_FALSE(runner->startMotion(Testing::holdFor(10)));

	// The robot stopped the motion with a reflex when the link went.
	(*panda)->restoreConnection();
	ASSERT_TRUE(runner->connect());
	// On reconnect the robot shows status 5, the reflex it took when the link went; recovery
	// brings it back to ready.
	EXPECT_TRUE(statusBecomes(5));
	EXPECT_TRUE(runner->tryRecoverFromError());
	EXPECT_TRUE(statusBecomes(2));
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
