/*
 * Tests that RobotTrackingStream and RobotUSTrackingStream turn each robot state from a robot
 * stream into tracking items whose instruments are flange and effector poses in world coordinates.
 * A Recorder subscribes to a stream's signalOutput and stores every item under a mutex, so the
 * test thread can take snapshots while the emitting thread appends. The SimulatedPanda fixture
 * runs a fake Franka stream under a world placement. The other tests feed a TestRobotStream by
 * hand through publishNewData. Each stream must be opened and started before it emits, and
 * HeldTrackingStream stalls a state mid-computation to check what stop does with it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Host/Core/Log.h"
#include "Host/Data/InstrumentCalibrationDataComponent.h"
#include "Host/Data/TrackingStreamData.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Tracking/RobotTrackingStream.h"
#include "Source/Tracking/RobotUSTrackingStream.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"
#include "Tests/Source/Runtime/StreamTestRobot.h"
#include "Tests/TestSupport/Eventually.h"

namespace Kestrova {
namespace Robotics {
namespace {

/// Keeps every item a stream publishes.
struct Recorder
{
	// Each test declares its Recorder after the stream it watches, so the Recorder is destroyed
	// first and disconnects while the stream still exists.
	explicit Recorder(TrackingStream& stream)
	{
		connection = stream.signalOutput.connect([this](std::shared_ptr<const StreamData> data) {
			// The cast gives null for data that is not TrackingStreamData; such a null is still
			// stored, and the first test asserts that every item is non-null.
			auto tracking = std::dynamic_pointer_cast<const TrackingStreamData>(data);
			// The slot runs on whatever thread emits, while the test reads through snapshot, so
			// both sides take the same mutex.
			std::lock_guard<std::mutex> lock(mutex);
			items.push_back(tracking);
		});
	}
	~Recorder() { connection->disconnect(); }

	// Returns a copy, so callers can iterate it without holding the lock while new items keep
	// arriving.
	std::vector<std::shared_ptr<const TrackingStreamData>> snapshot()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return items;
	}

	std::mutex mutex;
	std::vector<std::shared_ptr<const TrackingStreamData>> items;
	std::shared_ptr<SignalConnection> connection;
};

using ::Kestrova::Testing::eventually;

// Reference flange pose in world coordinates: the instance's world_T_base times the flange from
// forward kinematics; dereferencing assumes kinematics succeeds for q.
Eigen::Matrix4d flangeByKinematics(const RobotInstance& instance, const Eigen::VectorXd& q)
{
	return (instance.world_T_base() * *instance.forwardKinematics(q)->base_T_flange).matrix();
}

class SimulatedPanda : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Testing::registerPathHandlersOnce();
		ASSERT_TRUE(panda.init());
		// The placement is offset from the origin, so world and base poses differ and a stream
		// that ignored world_T_base would fail the matrix comparisons.
		Eigen::Isometry3d placement = Testing::skewPose(0.4, Eigen::Vector3d(100.0, -50.0, 20.0));
		panda.robotInstance()->set_world_T_base(placement);
		ASSERT_TRUE(panda.open());
		ASSERT_TRUE(panda.start());
	}

	FakeFrankaControlStream panda;
};

TEST_F(SimulatedPanda, EveryStateBecomesFlangeAndEffectorInWorldCoordinates)
{
	RobotTrackingStream tracking(DataList({&panda}), "Robot Tracking Stream");
	EXPECT_EQ(tracking.kind(), 9);
	EXPECT_EQ(tracking.matrixConvention(), 1);
	Recorder recorder(tracking);
	ASSERT_TRUE(tracking.open());
	ASSERT_TRUE(tracking.start());
	// Waits for at least five items, then stops, so the checks below run on a finished run.
	ASSERT_TRUE(eventually([&] { return recorder.snapshot().size() >= 5; }));
	ASSERT_TRUE(tracking.stop());

	const auto instance = panda.robotInstance();
	// Every recorded item is compared with the joints read once after stopping, which relies on
	// the fake robot holding the same joint positions during the run.
	const Eigen::VectorXd q = panda.jointPositions();
	for (const auto& item : recorder.snapshot())
	{
		ASSERT_TRUE(item);
		EXPECT_EQ(item->stream(), &tracking);
		const auto instruments = item->instruments();
		ASSERT_EQ(instruments.size(), 2u);
		EXPECT_EQ(instruments[0].id.id(), "robot-flange");
		EXPECT_EQ(instruments[0].id.name(), "flange");
		EXPECT_EQ(instruments[1].id.id(), "robot-effector");
		EXPECT_EQ(instruments[1].id.name(), "effector");
		// Absolute tolerance of 1e-9 on every matrix entry, against the flange computed
		// independently by flangeByKinematics.
		EXPECT_LT((instruments[0].matrix - flangeByKinematics(*instance, q)).cwiseAbs().maxCoeff(), 1e-9);
		const Eigen::Matrix4d effector = (instance->world_T_base() * *instance->forwardKinematics(q)->base_T_effector).matrix();
		EXPECT_LT((instruments[1].matrix - effector).cwiseAbs().maxCoeff(), 1e-9);
		for (const auto& instrument : instruments)
		{
			EXPECT_EQ(instrument.quality, 1.0);
			// Instrument timestamps are the item's arrival time, not the device time; the
			// timestamp test below shows the two differ.
			EXPECT_EQ(instrument.timestamp, item->timestampArrival());
			EXPECT_EQ(instrument.matrix.row(3), Eigen::RowVector4d(0, 0, 0, 1));
		}
	}
	// After the run devices() still lists the two instruments, flange first.
	const auto devices = tracking.devices();
	ASSERT_EQ(devices.size(), 2u);
	EXPECT_EQ(devices[0].id.id(), "robot-flange");
}

TEST_F(SimulatedPanda, StatesArrivingWhileNotRunningAreDropped)
{
	RobotTrackingStream tracking(&panda, "idle");
	Recorder recorder(tracking);
	ASSERT_TRUE(tracking.open());
	// The stream is opened but never started; 30 ms gives the running robot time to publish
	// states, and none of them may appear.
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_TRUE(recorder.snapshot().empty());
	EXPECT_TRUE(tracking.devices().empty());
}

TEST_F(SimulatedPanda, ProbeCentreIsTheEffectorTurnedAboutItsOwnX)
{
	RobotUSTrackingStream probe(DataList({&panda}), "Robot US Tracking Stream");
	RobotTrackingStream plain(&panda, "plain");
	Recorder probeItems(probe);
	Recorder plainItems(plain);
	// Both streams are opened and started, so they run on the same robot states.
	for (TrackingStream* stream : {static_cast<TrackingStream*>(&probe), static_cast<TrackingStream*>(&plain)})
		ASSERT_TRUE(stream->open() && stream->start());
	ASSERT_TRUE(eventually([&] { return !probeItems.snapshot().empty() && !plainItems.snapshot().empty(); }));
	probe.stop();
	plain.stop();
	panda.stop();

	const auto probeInstruments = probe.devices();
	const auto plainInstruments = plain.devices();
	ASSERT_EQ(probeInstruments.size(), 1u);
	EXPECT_EQ(probeInstruments[0].id.id(), "usc");
	EXPECT_EQ(probeInstruments[0].id.name(), "uscenter");
	// Index 1 is the effector, following the flange-then-effector order checked in the first test.
	const Eigen::Matrix4d effector = plainInstruments.at(1).matrix;
	const Eigen::Matrix4d& centre = probeInstruments[0].matrix;
	// The four checks mean centre = effector · Rx(+90°): turning about X by a quarter maps Y to Z
	// and Z to -Y, so centre Y equals effector Z and centre Z equals effector -Y.
	EXPECT_LT((centre.col(3) - effector.col(3)).norm(), 1e-9) << "same origin";
	EXPECT_LT((centre.col(0) - effector.col(0)).norm(), 1e-9) << "X stays";
	EXPECT_LT((centre.col(1) - effector.col(2)).norm(), 1e-9) << "probe Y along effector Z";
	EXPECT_LT((centre.col(2) + effector.col(1)).norm(), 1e-9) << "probe Z along effector -Y";

	// Only the list constructor attaches the probe's calibration entry.
	auto* calibration = probe.components().get<InstrumentCalibrationDataComponent>();
	ASSERT_NE(calibration, nullptr);
	ASSERT_TRUE(calibration->calibration("usc", "uscenter"));
	// The calibration entry is stored under the key "*-uscenter".
	EXPECT_EQ(calibration->entries().count("*-uscenter"), 1u);
	RobotUSTrackingStream direct(&panda, "direct");
	EXPECT_EQ(direct.components().get<InstrumentCalibrationDataComponent>(), nullptr);
	EXPECT_NE(direct.uuid(), probe.uuid());
}

TEST(RobotTrackingStream, CompatibleWithExactlyOneRobotStream)
{
	Testing::TestRobotStream robot;
	EXPECT_TRUE(RobotTrackingStream::isCompatible(DataList({&robot})));
	EXPECT_FALSE(RobotTrackingStream::isCompatible(DataList()));
	// The same robot stream twice is still two entries, so the list is rejected.
	EXPECT_FALSE(RobotTrackingStream::isCompatible(DataList({&robot, &robot})));
	RobotTrackingStream other(nullptr, "other");
	// A tracking stream is data, but not a robot stream, so it is rejected.
	EXPECT_FALSE(RobotTrackingStream::isCompatible(DataList({&other})));
}

TEST(RobotTrackingStream, NullOrMissingRobotStreamNeverSends)
{
	RobotTrackingStream fromNull(nullptr, "a");
	RobotTrackingStream fromList(DataList(), "b");
	for (RobotTrackingStream* stream : {&fromNull, &fromList})
	{
		EXPECT_EQ(stream->robotStream(), nullptr);
		// Without a robot stream, open and start still succeed; the stream just never gets a
		// state, so devices() stays empty.
		EXPECT_TRUE(stream->open() && stream->start());
		EXPECT_TRUE(stream->devices().empty());
	}
	EXPECT_NE(fromNull.uuid(), fromList.uuid());
}

TEST(RobotTrackingStream, ModelWithoutFlangeSendsNothingAndSaysWhy)
{
	// Captures Debug and above, so the Error entries from both streams are kept.
	Log::ScopedCapture log(Log::Debug);
	Testing::TestRobotStream robot;
	auto instance = std::make_shared<RobotInstance>(Testing::customModelWithoutFlange());
	ASSERT_TRUE(robot.init(instance));
	RobotTrackingStream tracking(&robot, "t");
	RobotUSTrackingStream probe(&robot, "p");
	Recorder recorder(tracking);
	Recorder probeRecorder(probe);
	ASSERT_TRUE(tracking.open() && tracking.start() && probe.open() && probe.start());

	JointState joints;
	joints.position.measured = Eigen::VectorXd::Zero(instance->model()->numberOfJoints());
	// The last two arguments are the device and arrival timestamps, as the timestamp test below
	// shows with 11 and 22.
	robot.publishNewData(std::make_shared<const RobotState>(instance, joints, std::nullopt, 7, 8));
	EXPECT_TRUE(recorder.snapshot().empty());
	EXPECT_TRUE(probeRecorder.snapshot().empty());
	EXPECT_TRUE(tracking.devices().empty());
	// At least two errors: one from each of the two streams that got the state.
	EXPECT_GE(log->texts(Log::Error, "RobotTrackingStream").size(), 2u);
	EXPECT_TRUE(log->contains(Log::Error, "RobotTrackingStream", "Failed to retrieve flange transform"));
}

TEST(RobotTrackingStream, CarriesBothTimestampsOfTheState)
{
	Testing::TestRobotStream robot;
	auto instance = Testing::twoJointInstance();
	ASSERT_TRUE(robot.init(instance));
	RobotTrackingStream tracking(&robot, "t");
	Recorder recorder(tracking);
	ASSERT_TRUE(tracking.open() && tracking.start());
	JointState joints;
	joints.position.measured = Eigen::VectorXd::Constant(2, 0.3);
	// The snapshot is read right after publishNewData with no wait, so the item must be emitted on
	// the publishing thread before the call returns.
	robot.publishNewData(std::make_shared<const RobotState>(instance, joints, std::nullopt, 11, 22));
	const auto items = recorder.snapshot();
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0]->timestampDevice(), 11u);
	EXPECT_EQ(items[0]->timestampArrival(), 22u);
	EXPECT_EQ(items[0]->instruments().at(0).timestamp, 22u);
	// With an identity placement the flange instrument is the state's base_T_flange.
	RobotState state(instance, joints, std::nullopt, 11, 22);
	EXPECT_LT((items[0]->instruments()[0].matrix - state.base_T_flange()->matrix()).cwiseAbs().maxCoeff(), 1e-12);
}

/// Holds a state between the check that the stream runs and its emission.
class HeldTrackingStream : public RobotTrackingStream
{
public:
	using RobotTrackingStream::RobotTrackingStream;
	// Closing in the derived destructor stops the stream while this class's computeInstruments
	// override still exists.
	~HeldTrackingStream() override { close(); }

	// Marks entry, then blocks the publishing thread until the test releases it, so a state is
	// caught between the running check and its emission.
	std::vector<TrackingInstrument> computeInstruments(const RobotState& state) const override
	{
		entered = true;
		while (!released)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return RobotTrackingStream::computeInstruments(state);
	}

	// Mutable because it is set from the const computeInstruments.
	mutable std::atomic<bool> entered{false};
	std::atomic<bool> released{false};
};

TEST(RobotTrackingStream, NoStateIsEmittedOnceStopHasReturned)
{
	Testing::TestRobotStream robot;
	auto instance = Testing::twoJointInstance();
	ASSERT_TRUE(robot.init(instance));
	HeldTrackingStream tracking(&robot, "t");
	std::atomic<bool> stopReturned{false};
	std::atomic<int> emittedAfterStop{0};
	// Counts only emissions seen after stop has returned.
	const auto connection = tracking.signalOutput.connect([&](std::shared_ptr<const StreamData>) {
		if (stopReturned)
			++emittedAfterStop;
	});
	ASSERT_TRUE(tracking.open() && tracking.start());

	JointState joints;
	joints.position.measured = Eigen::VectorXd::Zero(2);
	std::thread publisher(
		[&] { robot.publishNewData(std::make_shared<const RobotState>(instance, joints, std::nullopt, 1, 2)); });
	// The publisher is now held inside computeInstruments with its state.
	ASSERT_TRUE(eventually([&] { return tracking.entered.load(); }));
	std::thread stopper([&] {
		tracking.stop();
		stopReturned = true;
	});
	// A stop that does not wait for the state on its way out returns meanwhile; one that waits cannot.
	eventually([&] { return stopReturned.load(); }, std::chrono::milliseconds(300));
	tracking.released = true;
	publisher.join();
	stopper.join();
	EXPECT_TRUE(stopReturned);
	EXPECT_EQ(emittedAfterStop.load(), 0);
	connection->disconnect();
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
