/*
 * Exercises the Franka stream types against a simulated Panda that each test starts at an address
 * built from its own test name. Streams are made either through the create-robot-stream algorithm
 * or directly, and are then driven through their control interfaces. Motion results are turned
 * into short strings by outcome, and published states are tallied by StateCounter. The tests cover
 * joint and Cartesian motions reaching their targets, a reflex failure and its recovery, the
 * blueprint's per-type stream properties, the open, start, stop and close sequence of the control
 * stream, and the read-only state stream.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Franka/FrankaBlueprints.h"
#include "Source/Franka/FrankaControlStream.h"
#include "Source/Franka/FrankaLocation.h"
#include "Source/Franka/FrankaRunner.h"
#include "Source/Franka/FrankaStateStream.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotStateStreamData.h"
#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/simulation/SimulatedPandaRegistry.h"
#include "Tests/Source/Franka/FrankaTestSupport.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using franka::simulation::ScopedSimulatedPanda;
using Testing::createControlStream;
using Testing::eventually;
using Testing::outcome;

/// Counts the stream's published states and keeps the last device timestamps.
struct StateCounter
{
	// The connection lives as long as the counter, so the lambda, which captures this, is
	// disconnected before the counters are destroyed.
	explicit StateCounter(Stream& stream)
	{
		connection = stream.signalOutput.connect([this](std::shared_ptr<const StreamData> data) {
			// Only robot state data is counted; other StreamData types arriving on the signal are
			// ignored.
			if (auto robotData = std::dynamic_pointer_cast<const RobotStateStreamData>(data))
			{
				count.fetch_add(1);
				// Holds the newest device timestamp, which is later compared with a starting
				// timestamp to measure elapsed robot time.
				lastDevice.store(robotData->robotState->deviceTimestamp);
			}
		});
	}
	~StateCounter() { connection->disconnect(); }

	std::atomic<std::uint64_t> count{0};
	std::atomic<std::uint64_t> lastDevice{0};
	std::shared_ptr<SignalConnection> connection;
};

/// Counts the calls of control callbacks.
struct CallbackCounter : franka::simulation::ControlCallbackObserver
{
	void beforeCallback() override {}
	// Counts only completed callbacks, so a callback that is still running is not yet counted.
	void afterCallback() override { calls.fetch_add(1); }
	std::atomic<std::uint64_t> calls{0};
};

TEST(FrankaStreams, JointAndCartesianMotionsThroughCreateRobotStream)
{
	ScopedSimulatedPanda panda(Testing::testAddress());
	auto stream = createControlStream(panda.address());
	ASSERT_TRUE(stream);
	// at throws on a missing key, and dynamic_cast yields null on a wrong type; the ASSERT below
	// catches the null case.
	auto* status = dynamic_cast<StatusInterface*>(stream->controlInterfaces.at("StatusInterface"));
	auto* joints = dynamic_cast<JointStreamingControlInterface*>(stream->controlInterfaces.at("JointStreamingControlInterface"));
	auto* cartesian =
		dynamic_cast<CartesianStreamingControlInterface*>(stream->controlInterfaces.at("CartesianStreamingControlInterface"));
	ASSERT_TRUE(status && joints && cartesian);
	// The runner's joint-velocity guard well above the motions' own limits: after
	// a late cycle of a loaded machine the robot library's rate limiter catches up
	// with the plan a little faster than planned.
	status->setRateLimits(RateLimits{200.0, 2.0, 400.0, 2.0});
	// Waits for a first published state too, because the start pose is read from lastRobotState
	// right after this.
	ASSERT_TRUE(eventually([&] { return status->canStartNewMotion() && stream->lastRobotState(); }));

	const Eigen::VectorXd start = stream->lastRobotState()->jointState.position.measured;
	Eigen::VectorXd target = start;
	target[0] += 0.4;
	target[3] += 0.3;
	target[5] -= 0.2;
	auto parameters = std::make_unique<JointPositionMotionGenerator::Parameters>();
	parameters->targetJointPositions = target;
	parameters->translationalVelocity = 200.0;
	parameters->rotationalVelocity = 1.0;
	parameters->translationalAcceleration = 400.0;
	parameters->rotationalAcceleration = 2.0;
	StateCounter counter(*stream);
	CallbackCounter callbacks;
	franka::simulation::SimulatedPanda::setControlCallbackObserver(&callbacks);
	const std::uint64_t firstDevice = stream->lastRobotState()->deviceTimestamp;
	// outcome blocks on the motion's future, so the motion has ended when this line returns.
	EXPECT_EQ(outcome(joints->startMotion(std::make_unique<JointPositionMotionGenerator>(std::move(parameters)))), "true");
	// Clears the observer so that no later callbacks reach the stack-local counter after the test.
	franka::simulation::SimulatedPanda::setControlCallbackObserver(nullptr);
	// The state after the last command comes with the first read once the loop has
	// ended. The robot library's command filter (100 Hz) leaves the last command a
	// few microradians short of a target the motion approaches at rest.
	const double filterLag = 1e-5;
	EXPECT_TRUE(eventually(
		[&] { return (stream->lastRobotState()->jointState.position.measured - target).cwiseAbs().maxCoeff() <= filterLag; }));
	EXPECT_TRUE(status->canStartNewMotion());
	// Every state of the control loop reaches the stream (how many the loop sees
	// per second of robot time depends on the machine; the benchmark reports it).
	const double robotSeconds = (counter.lastDevice.load() - firstDevice) / 1000.0;
	ASSERT_GT(robotSeconds, 0.5);
	// GE rather than EQ: the state counter was connected before the observer was set and stays
	// connected afterwards, so it may also hold states from outside the motion; the check only
	// proves that no callback's state was lost.
	EXPECT_GE(counter.count.load(), callbacks.calls.load());
	// Written into the gtest result output so the rate can be tracked without failing the test.
	RecordProperty("statesPerRobotSecond", std::to_string(counter.count.load() / robotSeconds));
	const Eigen::VectorXd reached = stream->lastRobotState()->jointState.position.measured;
	EXPECT_LE((reached - target).cwiseAbs().maxCoeff(), filterLag);

	// A straight line of the effector, 50 mm along x and 30 mm down.
	const Eigen::Isometry3d from = *stream->lastRobotState()->world_T_refFrame(ReferenceFrame::Effector);
	auto line = std::make_unique<CartesianInterpolationMotionGenerator::Parameters>();
	line->target = from;
	line->target.translation() += Eigen::Vector3d(50.0, 0.0, -30.0);
	line->translationalVelocity = 100.0;
	line->rotationalVelocity = 0.5;
	line->translationalAcceleration = 200.0;
	line->rotationalAcceleration = 1.0;
	// Copied before line is moved into the generator, which makes line unusable afterwards.
	const Eigen::Isometry3d goal = line->target;
	EXPECT_EQ(outcome(cartesian->startMotion(std::make_unique<CartesianInterpolationMotionGenerator>(std::move(line)))), "true");
	EXPECT_TRUE(status->canStartNewMotion());
	// The monitor publishes the loop's last states a moment after the loop ends.
	const auto arrivedPose = [&] { return *stream->lastRobotState()->world_T_refFrame(ReferenceFrame::Effector); };
	// Position tolerance of 0.01 in the same units as the 50 and 30 offsets; orientation is
	// checked separately below because the target keeps the starting rotation.
	EXPECT_TRUE(eventually([&] { return (arrivedPose().translation() - goal.translation()).norm() < 0.01; }));
	const Eigen::Isometry3d arrived = arrivedPose();
	EXPECT_TRUE(arrived.linear().isApprox(goal.linear(), 1e-6));
}

TEST(FrankaStreams, InjectedReflexGivesTheFailureReportAndRecoveryMakesTheStreamReady)
{
	// Captures log messages so the failure report can be counted below.
	Log::ScopedCapture log;
	ScopedSimulatedPanda panda(Testing::testAddress());
	auto stream = createControlStream(panda.address());
	ASSERT_TRUE(stream);
	auto* status = dynamic_cast<StatusInterface*>(stream->controlInterfaces.at("StatusInterface"));
	auto* joints = dynamic_cast<JointStreamingControlInterface*>(stream->controlInterfaces.at("JointStreamingControlInterface"));
	status->setRateLimits(RateLimits{200.0, 1.0, 400.0, 2.0});
	ASSERT_TRUE(eventually([&] { return status->canStartNewMotion(); }));
	// The reflex fires partway through a 3000-cycle hold, so the motion cannot finish normally;
	// its promise is dropped without a value, which outcome reports as a broken promise.
	panda->injectReflexAtControlCycle(500);
	EXPECT_EQ(outcome(joints->startMotion(Testing::holdFor(3000))), "broken promise");
	// The reported iteration count matches the cycle at which the reflex was injected.
	EXPECT_EQ(log->countContaining("Control loop interrupted after 500 iterations in "), 1u);
	EXPECT_EQ(log->countContaining("Reason for failure:\n"), 1u);
	EXPECT_TRUE(eventually([&] { return status->isError(); }));
	EXPECT_TRUE(status->tryRecoverFromError());
	EXPECT_TRUE(eventually([&] { return status->canStartNewMotion(); }));
}

TEST(FrankaStreams, BlueprintStreamPropertiesAndStreams)
{
	Testing::registerPandaOnce();
	const auto blueprint = RobotFactory::instance().blueprint(SupportedRobotTypes::FrankaPanda);
	ASSERT_TRUE(blueprint);
	EXPECT_EQ(RobotFactory::instance().supportedRobots().front(), SupportedRobotTypes::FrankaPanda);
	struct Case
	{
		int type;
		bool hasAddress;
		std::string streamName;
	};
	// Types 0 to 3 are cast to RobotStreamType; only types 1 and 2 carry an ip parameter, and type
	// 3 has an empty name because it is expected to yield no stream.
	for (const Case& c : {Case{0, false, "Fake Franka Panda Stream"}, Case{1, true, "Franka State Stream"},
			 Case{2, true, "Franka Control Stream"}, Case{3, true, ""}})
	{
		SCOPED_TRACE(c.type);
		const auto type = static_cast<RobotStreamType>(c.type);
		const Properties properties = blueprint->streamCreationProperties(type);
		EXPECT_EQ(properties.name(), "Stream Properties");
		// Starts non-empty so that the empty-value check below shows param actually wrote the
		// value.
		std::string address = "unset";
		std::string label;
		EXPECT_EQ(properties.param("ip", address), c.hasAddress);
		if (c.hasAddress)
		{
			EXPECT_EQ(address, "");
			EXPECT_EQ(properties.paramNames().size(), 1u);
			EXPECT_TRUE(properties.paramAttribute("ip", "label", label));
			EXPECT_EQ(label, "Robot IP address");
		}
		auto stream = blueprint->createStream(type, properties);
		EXPECT_EQ(static_cast<bool>(stream), !c.streamName.empty());
		if (!stream)
			continue;
		EXPECT_EQ(stream->name(), c.streamName);
		EXPECT_EQ(stream->robotType(), SupportedRobotTypes::FrankaPanda);
		EXPECT_EQ(stream->streamType(), type);
	}
}

TEST(FrankaStreams, ControlStreamOpensOnceAndOffersTheRunnersInterfaces)
{
	Log::ScopedCapture log;
	Testing::registerPandaOnce();
	ScopedSimulatedPanda panda(Testing::testAddress());

	// Opening an unreachable robot fails, and the attempt logs an error that names the address.
	FrankaControlStream unreachable(FrankaLocation("198.51.100.23"), "Franka Control Stream");
	EXPECT_FALSE(unreachable.open());
	EXPECT_TRUE(log->contains(Log::Error, "", "Could not connect to the Franka robot at the IP address 198.51.100.23"));

	FrankaControlStream stream(FrankaLocation(panda.address()), "Franka Control Stream");
	std::vector<std::string> keys;
	// The interfaces are present before open, straight from construction.
	for (const auto& [key, interface] : stream.controlInterfaces)
		keys.push_back(key);
	// Sorted so the comparison does not depend on the container's iteration order.
	std::sort(keys.begin(), keys.end());
	EXPECT_EQ(keys,
		(std::vector<std::string>{"CartesianStreamingControlInterface", "CollisionDetectionPresetInterface",
			"ControllerInterface", "JointStreamingControlInterface", "PlanningFrameInterface", "StatusInterface"}));
	EXPECT_TRUE(stream.flange_T_effector_nominal()->isApprox(Eigen::Isometry3d::Identity()));

	// An override set before opening reaches the robot at open.
	Eigen::Isometry3d tool = Eigen::Isometry3d::Identity();
	tool.translation() = Eigen::Vector3d(0, 0, 120);
	stream.robotInstance()->set_flange_T_effector_override(tool);
	ASSERT_TRUE(stream.open());
	EXPECT_TRUE(eventually([&] { return std::abs(panda->currentState().F_T_EE[14] - 0.12) < 1e-12; }));

	// A close during a motion leaves the runner connected; the next open finds it so.
	stream.runner().setRateLimits(RateLimits{100, 1, 100, 1});
	// Selects a controller configuration, as createControlStream does, before starting a motion
	// directly on the runner.
	stream.runner().activeConfiguration = stream.runner().configurations.front();
	// A hold long enough that it is still running when close is called.
	MotionResult motion = stream.runner().startMotion(Testing::holdFor(100000));
	ASSERT_TRUE(motion);
	EXPECT_TRUE(stream.close());
	EXPECT_TRUE(stream.runner().isConnected());
	ASSERT_TRUE(stream.open());
	// The second open finds the runner still connected and logs that instead of reconnecting.
	EXPECT_TRUE(log->contains(Log::Info, "", "Connection to the robot already open"));
	stream.runner().stopMotion();
	// stopMotion sets stopRequested, which ends the hold normally, so the result is true.
	EXPECT_EQ(outcome(motion), "true");

	// States reach the stream only between start and stop.
	StateCounter counter(stream);
	// Opened but not started: for 20 ms no states may be published.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(counter.count.load(), 0u);
	ASSERT_TRUE(stream.start());
	EXPECT_TRUE(eventually([&] { return counter.count.load() > 20; }));
	ASSERT_TRUE(stream.stop());
	const std::uint64_t afterStop = counter.count.load();
	// A further 20 ms after stop shows that publishing has ceased.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(counter.count.load(), afterStop);
	EXPECT_TRUE(stream.close());
	// The runner reports status 0 once the stream is closed.
	EXPECT_EQ(stream.runner().status(), 0);
}

TEST(FrankaStreams, StateStreamReadsWithoutControlling)
{
	Testing::registerPandaOnce();
	ScopedSimulatedPanda panda(Testing::testAddress());
	FrankaStateStream unreachable(FrankaLocation("198.51.100.24"), "Franka State Stream");
	EXPECT_FALSE(unreachable.start());
	// Without a connection there is no nominal flange-to-effector transform.
	EXPECT_FALSE(unreachable.flange_T_effector_nominal());

	FrankaStateStream stream(FrankaLocation(panda.address()), "Franka State Stream");
	// The nominal transform becomes available only after open connects.
	EXPECT_FALSE(stream.flange_T_effector_nominal());
	ASSERT_TRUE(stream.open());
	EXPECT_TRUE(stream.flange_T_effector_nominal());
	EXPECT_EQ(stream.controlInterfaces.size(), 1u);

	StateCounter counter(stream);
	// Two rounds show that the stream can be started again after a stop.
	for (int round = 0; round < 2; ++round)
	{
		const std::uint64_t before = counter.count.load();
		ASSERT_TRUE(stream.start());
		EXPECT_TRUE(eventually([&] { return counter.count.load() > before + 20; }));
		ASSERT_TRUE(stream.stop());
	}
	// Placing the end effector at the nominal one sends the identity.
	EXPECT_TRUE(stream.set_flange_T_effector_nominal(*stream.flange_T_effector_nominal()));
	EXPECT_TRUE(
		eventually([&] { return Eigen::Map<const Eigen::Matrix4d>(panda->currentState().NE_T_EE.data()).isIdentity(1e-12); }));
	EXPECT_TRUE(stream.close());
	// A second close on an already closed stream still succeeds.
	EXPECT_TRUE(stream.close());
	// Setting the transform fails once the stream is closed.
	EXPECT_FALSE(stream.set_flange_T_effector_nominal(Eigen::Isometry3d::Identity()));
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
