/*
 * Exercises RobotStateStream through TestRobotStream and small local subclasses: construction
 * defaults, publishing with and without a RobotInstance, reuse of RobotState objects, the two-way
 * coupling between the stream's world matrix and the instance's base pose, flange-to-effector
 * setup, and saving and loading configuration. Most tests follow one order: build a stream, call
 * init() with an instance from twoJointInstance(), connect to signalOutput or an instance signal,
 * then publish or set values and check what listeners and getters saw. Log::ScopedCapture collects
 * log records so tests can assert on exact error and warning texts.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "Host/Config/Properties.h"
#include "Host/Config/PropertiesIO.h"
#include "Host/Core/DateTime.h"
#include "Host/Core/Log.h"
#include "Source/Runtime/RobotStateStreamData.h"
#include "Tests/Source/Runtime/StreamTestRobot.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

// Builds a test pose rotated by angle about Z and moved to (x, 2x, -x), so one number gives
// distinct poses; pose(5.0, 0.1) sits at (5, 10, -5).
Eigen::Isometry3d pose(double x, double angle)
{
	Eigen::Isometry3d pose(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()));
	pose.translation() = Eigen::Vector3d(x, 2.0 * x, -x);
	return pose;
}

/// A stream that writes the robot's own tool setting, remembering what it got.
class NominalRobotStream : public TestRobotStream
{
public:
	// supportsNominal is passed on to TestRobotStream; the FlangeToEffector cases set it from
	// Case::supports.
	explicit NominalRobotStream(bool supportsNominal)
		: TestRobotStream(supportsNominal)
	{}
	// Records the pose it is given and returns accept, so a test can check both whether
	// set_flange_T_effector reached this setter and how a refusal changes its result.
	bool set_flange_T_effector_nominal(const Eigen::Isometry3d& flange_T_effector) override
	{
		nominal = flange_T_effector;
		return accept;
	}
	// Stays empty until the setter runs; its has_value() is what Case::nominalWritten is compared
	// with.
	std::optional<Eigen::Isometry3d> nominal;
	// The setter's answer; false unless a test sets it.
	bool accept = false;
};

}  // namespace

// Checks the defaults: one control interface, registered under "PlanningFrameInterface" and
// pointing at the stream itself, which is not also a StatusInterface, and no instance, model or
// nominal tool before init().
TEST(RobotStateStream, ConstructionRegistersOnlyThePlanningFrameInterface)
{
	TestRobotStream stream;
	EXPECT_EQ(stream.robotType(), "Test Robot");
	EXPECT_EQ(stream.streamType(), RobotStreamType::Control);
	EXPECT_EQ(stream.name(), "test stream");
	EXPECT_EQ(stream.kind(), 0);
	EXPECT_EQ(stream.modality(), 0);
	ASSERT_EQ(stream.controlInterfaces.size(), 1u);
	auto* planning = dynamic_cast<PlanningFrameInterface*>(stream.controlInterfaces.at("PlanningFrameInterface"));
	EXPECT_EQ(planning, static_cast<PlanningFrameInterface*>(&stream));
	EXPECT_EQ(dynamic_cast<StatusInterface*>(stream.controlInterfaces.at("PlanningFrameInterface")), nullptr);
	EXPECT_EQ(stream.robotInstance(), nullptr);
	EXPECT_EQ(stream.robotModel(), nullptr);
	EXPECT_EQ(stream.robotModelRef(), nullptr);
	EXPECT_FALSE(stream.flange_T_effector_nominal().has_value());

	// A subclass overriding only the open/close/start/stop hooks and the nominal-support query
	// shows the base-class defaults: empty robot type, Simulated stream type and a generic name,
	// unlike the values TestRobotStream reports.
	struct DefaultStream : RobotStateStream
	{
		~DefaultStream() override { close(); }
		bool supportsSetting_flange_T_effector_nominal() const override { return false; }
		bool openImpl() override { return true; }
		bool closeImpl() override { return true; }
		bool startImpl() override { return true; }
		bool stopImpl() override { return true; }
	} defaultStream;
	EXPECT_EQ(defaultStream.robotType(), "");
	EXPECT_EQ(defaultStream.streamType(), RobotStreamType::Simulated);
	EXPECT_EQ(defaultStream.name(), "Custom Robot State Stream");
}

// Publishing before init() drops each state: no listener call, no last state, and one identical
// error per call, so two calls give two errors.
TEST(RobotStateStream, WithoutInstanceNothingIsPublished)
{
	Log::ScopedCapture capture(Log::Debug);
	TestRobotStream stream;
	int received = 0;
	stream.signalOutput.connect([&](std::shared_ptr<const StreamData>) { ++received; });
	auto instance = twoJointInstance();
	stream.publishNewData(stateAt(instance, 0.1, 1));
	stream.publishNewData(stateAt(instance, 0.2, 2));
	EXPECT_EQ(received, 0);
	EXPECT_FALSE(stream.lastRobotState().has_value());
	EXPECT_FALSE(stream.base_T_effector_current().has_value());
	EXPECT_EQ(capture->texts(Log::Error, "RobotStateStream"),
		(std::vector<std::string>{"did not call init() before using the Stream", "did not call init() before using the Stream"}));

	// init(nullptr) fails, logs its own error and leaves robotInstance() null.
	EXPECT_FALSE(stream.init(nullptr));
	EXPECT_TRUE(capture->contains(Log::Error, "RobotStateStream", "tried to init with null RobotInstance"));
	EXPECT_EQ(stream.robotInstance(), nullptr);
}

// Two states published from another thread must reach the listener synchronously on that thread,
// once each and in order, and the item must carry the stream, timestamps and a matching clone.
TEST(RobotStateStream, PublishesEachStateOnceInOrderOnThePublishingThread)
{
	TestRobotStream stream;
	auto instance = twoJointInstance();
	ASSERT_TRUE(stream.init(instance));
	EXPECT_EQ(stream.robotModel(), instance->model());

	// Filled by the listener on the producer thread; the main thread reads them only after join().
	std::vector<std::shared_ptr<const RobotState>> seen;
	std::vector<std::thread::id> threads;
	std::vector<std::shared_ptr<const StreamData>> items;
	stream.signalOutput.connect([&](std::shared_ptr<const StreamData> item) {
		items.push_back(item);
		seen.push_back(std::dynamic_pointer_cast<const RobotStateStreamData>(item)->robotState);
		threads.push_back(std::this_thread::get_id());
		// A listener may read the stream it listens to: it gets the new state, without a deadlock.
		EXPECT_EQ(stream.lastRobotState()->deviceTimestamp, seen.back()->deviceTimestamp);
		EXPECT_TRUE(stream.base_T_effector_current().has_value());
	});

	const auto first = stateAt(instance, 0.1, 11);
	const auto second = stateAt(instance, 0.2, 22);
	// before and after bracket the publication so each item's arrival timestamp can be checked to
	// lie between them.
	const uint64_t before = DateTime::currentMillisecondsSinceEpochUtc();
	std::thread producer([&] {
		stream.publishNewData(first);
		stream.publishNewData(second);
	});
	// The id is taken before join(), since a joined std::thread reports a default id instead of
	// the one it ran with.
	const std::thread::id producerId = producer.get_id();
	producer.join();
	const uint64_t after = DateTime::currentMillisecondsSinceEpochUtc();

	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0], first);
	EXPECT_EQ(seen[1], second);
	EXPECT_EQ(threads, (std::vector<std::thread::id>{producerId, producerId}));

	const auto last = stream.lastRobotState();
	ASSERT_TRUE(last.has_value());
	EXPECT_EQ(last->deviceTimestamp, 22u);
	EXPECT_EQ(last->jointState.position.measured, second->jointState.position.measured);
	EXPECT_TRUE(last->base_T_effector()->isApprox(*second->base_T_effector()));
	EXPECT_TRUE(stream.base_T_effector_current()->isApprox(*second->base_T_effector()));

	const auto& item = *items[1];
	EXPECT_EQ(item.stream(), &stream);
	// The item's own device timestamp stays 0 while the state it carries has 22.
	EXPECT_EQ(item.timestampDevice(), 0u);
	EXPECT_GE(item.timestampArrival(), before);
	EXPECT_LE(item.timestampArrival(), after);
	// clone() must give a RobotStateStreamData sharing the same state pointer and copying the
	// stream and both timestamps.
	const std::unique_ptr<StreamData> clone = item.clone();
	const auto* cloned = dynamic_cast<const RobotStateStreamData*>(clone.get());
	ASSERT_NE(cloned, nullptr);
	EXPECT_EQ(cloned->robotState, second);
	EXPECT_EQ(cloned->stream(), &stream);
	EXPECT_EQ(cloned->timestampArrival(), item.timestampArrival());
	EXPECT_EQ(cloned->timestampDevice(), item.timestampDevice());
}

// A producer gets back only states that nobody but the stream holds: whoever keeps
// a state, an item or a clone of an item never sees it change. While all are held,
// new ones are made; the stream keeps at most reusedObjectLimit of them.
TEST(RobotStateStream, ReusesOnlyStatesNobodyHolds)
{
	TestRobotStream stream;
	auto instance = twoJointInstance();
	ASSERT_TRUE(stream.init(instance));
	// Before anything is published the stream has no state to hand back.
	EXPECT_EQ(stream.reusableState(), nullptr);

	std::vector<const RobotState*> published;
	// Takes a free state from the stream or makes one, stamps it with value (positions 0.01*value,
	// timestamp value) and records its address, so later rounds can tell reused objects from new
	// ones.
	auto publish = [&](int value) {
		std::shared_ptr<RobotState> state = stream.reusableState();
		if (!state)
			state = std::make_shared<RobotState>(instance);
		state->jointState.position.measured.setConstant(0.01 * value);
		state->deviceTimestamp = static_cast<unsigned long long>(value);
		published.push_back(state.get());
		stream.publishReusableData(std::move(state));
		// Fills the kinematics cache of the state just published, as a reader would.
		const auto effector = stream.base_T_effector_current();
		ASSERT_TRUE(effector.has_value());
		// Compared with a fresh state at the same positions, so a reused object must not keep a
		// pose cached from its previous use.
		EXPECT_TRUE(effector->isApprox(*stateAt(instance, 0.01 * value, 0)->base_T_effector())) << value;
	};
	// Reads back the number a state was published with from its device timestamp.
	auto valueOf = [](const StreamData& item) {
		return static_cast<int>(dynamic_cast<const RobotStateStreamData&>(item).robotState->deviceTimestamp);
	};

	// A listener that keeps every item: every publication needs a new state.
	std::vector<std::shared_ptr<const StreamData>> kept;
	auto listener = stream.signalOutput.connect([&](std::shared_ptr<const StreamData> item) { kept.push_back(item); });
	// With every item kept, the 40 publications must each use a new state; the set size check
	// below confirms all 40 addresses differ.
	const int heldPublications = 40;
	for (int value = 0; value < heldPublications; ++value)
		publish(value);
	listener->disconnect();
	const std::vector<const RobotState*> first(published.begin(), published.end());
	EXPECT_EQ(std::set<const RobotState*>(first.begin(), first.end()).size(), first.size());

	// Let go of the odd ones, but keep a clone of item 1 (and so its state) and the last state.
	std::unique_ptr<StreamData> clone = kept[1]->clone();
	// lastRobotStateShared() gives the shared pointer itself, so holding it keeps state 39 from
	// being reused.
	const auto last = stream.lastRobotStateShared();
	// Resets items 1, 3, ..., 39; item 1 stays held through the clone and 39 through last.
	for (size_t i = 1; i < kept.size(); i += 2)
		kept[i].reset();

	// Each of the 30 publications below must get back one of these seven states, so no new object
	// is made while released ones cycle through.
	const std::set<const RobotState*> released{first[3], first[5], first[7], first[9], first[11], first[13], first[15]};
	for (int value = 100; value < 130; ++value)
	{
		publish(value);
		EXPECT_EQ(released.count(published.back()), 1u) << value;
	}
	// Held items keep their original numbers and positions, showing reuse never wrote to a held
	// state.
	for (size_t i = 0; i < kept.size(); i += 2)
	{
		EXPECT_EQ(valueOf(*kept[i]), static_cast<int>(i));
		EXPECT_EQ(dynamic_cast<const RobotStateStreamData&>(*kept[i]).robotState->jointState.position.measured,
			Eigen::VectorXd::Constant(2, 0.01 * static_cast<double>(i)));
	}
	EXPECT_EQ(valueOf(*clone), 1);
	EXPECT_EQ(last->deviceTimestamp, static_cast<unsigned long long>(heldPublications - 1));

	// Once nobody holds anything, all kept states but the last published come back.
	kept.clear();
	clone.reset();
	std::vector<std::shared_ptr<RobotState>> handedOut;
	while (auto state = stream.reusableState())
		handedOut.push_back(std::move(state));
	EXPECT_EQ(handedOut.size(), RobotStateStream::reusedObjectLimit - 1);
}

// States prepared ahead of time are handed out like published ones; preparing
// makes only the missing ones, up to the limit.
TEST(RobotStateStream, PreparedStatesAreHandedOutUpToTheLimit)
{
	TestRobotStream stream;
	auto instance = twoJointInstance();
	ASSERT_TRUE(stream.init(instance));
	size_t made = 0;
	const auto make = [&] {
		++made;
		return std::make_unique<RobotState>(instance);
	};
	// Asking for five with none ready makes five.
	stream.prepareReusableStates(5, make);
	EXPECT_EQ(made, 5u);
	// Asking for three with five ready makes none: the count is a target for the pool, not an
	// amount to add.
	stream.prepareReusableStates(3, make);
	EXPECT_EQ(made, 5u);
	// A request above the limit stops at reusedObjectLimit in total, so only the limit minus five
	// more are made.
	stream.prepareReusableStates(100, make);
	EXPECT_EQ(made, RobotStateStream::reusedObjectLimit);

	std::vector<std::shared_ptr<RobotState>> handedOut;
	// Drains the pool; reusableState() returns null once it is empty, which ends the loop.
	while (auto state = stream.reusableState())
		handedOut.push_back(std::move(state));
	EXPECT_EQ(handedOut.size(), RobotStateStream::reusedObjectLimit);
	// A prepared state can be published directly and then is the last state by identity.
	stream.publishReusableData(handedOut.front());
	EXPECT_EQ(stream.lastRobotStateShared(), handedOut.front());
}

TEST(RobotStateStream, InitCouplesTheMatrixAndTheBasePoseBothWays)
{
	TestRobotStream stream;
	auto instance = twoJointInstance();
	// Nothing is copied at init: the two sides first agree when one of them changes.
	instance->set_world_T_base(pose(5.0, 0.1));
	ASSERT_TRUE(stream.init(instance));
	EXPECT_TRUE(stream.matrixToWorld().isIdentity());

	int matrixChanges = 0;
	int baseChanges = 0;
	stream.signalMatrixChanged.connect([&](Data*) { ++matrixChanges; });
	instance->world_T_baseChanged.connect([&](Eigen::Isometry3d) { ++baseChanges; });

	// Setting the matrix moves the instance's base pose, and each side's signal fires once: the
	// echo back from the instance does not fire the matrix signal a second time.
	const Eigen::Isometry3d m = pose(10.0, 0.5);
	stream.setMatrixToWorld(m.matrix());
	EXPECT_EQ(instance->world_T_base().matrix(), m.matrix());
	EXPECT_EQ(matrixChanges, 1);
	EXPECT_EQ(baseChanges, 1);

	// The reverse direction: changing the base pose moves the matrix, again firing each signal
	// once.
	const Eigen::Isometry3d t = pose(-3.0, -1.0);
	instance->set_world_T_base(t);
	EXPECT_EQ(stream.matrixToWorld(), t.matrix());
	EXPECT_EQ(matrixChanges, 2);
	EXPECT_EQ(baseChanges, 2);

	// The same value again: the host matrix signal always fires, the echo ends at the instance.
	stream.setMatrixToWorld(t.matrix());
	// Setting the instance to the pose it already has fires neither signal, so only the repeated
	// setMatrixToWorld above counts.
	instance->set_world_T_base(t);
	EXPECT_EQ(matrixChanges, 3);
	EXPECT_EQ(baseChanges, 2);
}

// init() adds one listener to the instance's base-pose signal and the stream's destructor removes
// it, so a later base-pose change runs without reaching the destroyed stream.
TEST(RobotStateStream, AnInstanceOutlivingItsStreamNoLongerReachesIt)
{
	auto instance = twoJointInstance();
	const size_t listenersBefore = instance->world_T_baseChanged.connectionCount();
	{
		TestRobotStream stream;
		ASSERT_TRUE(stream.init(instance));
		EXPECT_EQ(instance->world_T_baseChanged.connectionCount(), listenersBefore + 1);
	}
	EXPECT_EQ(instance->world_T_baseChanged.connectionCount(), listenersBefore);
	instance->set_world_T_base(pose(1.0, 0.2));
	EXPECT_EQ(instance->world_T_base().matrix(), pose(1.0, 0.2).matrix());
}

TEST(RobotStateStream, FlangeToEffector)
{
	Log::ScopedCapture capture(Log::Debug);
	const Eigen::Isometry3d tool = pose(7.0, 0.3);
	{
		TestRobotStream stream;
		// Without an instance the call fails, logs an error and leaves the tool at the identity.
		EXPECT_FALSE(stream.set_flange_T_effector(tool, false));
		EXPECT_TRUE(capture->contains(Log::Error, "RobotStateStream", "No instance present, can't configure flange_T_effector"));
		EXPECT_TRUE(stream.flange_T_effector().isApprox(Eigen::Isometry3d::Identity()));
	}
	// Per case: whether the stream claims nominal support, whether the caller asks for the nominal
	// to be set, what the stream's setter returns, the expected result and whether the setter was
	// reached.
	struct Case
	{
		bool supports;
		bool setNominal;
		bool accept;
		bool expected;
		bool nominalWritten;
	};
	// Traced: unsupported and asked returns true without writing the nominal; supported but not
	// asked returns true without writing; supported, asked and accepted returns true; supported,
	// asked and refused writes the nominal yet returns false.
	for (const Case& c : {Case{false, true, false, true, false}, Case{true, false, false, true, false},
			 Case{true, true, true, true, true}, Case{true, true, false, false, true}})
	{
		SCOPED_TRACE(std::to_string(c.supports) + std::to_string(c.setNominal) + std::to_string(c.accept));
		NominalRobotStream stream(c.supports);
		stream.accept = c.accept;
		auto instance = twoJointInstance();
		stream.init(instance);
		int overrideSignals = 0;
		instance->flange_T_effectorChanged.connect([&](std::optional<Eigen::Isometry3d>) { ++overrideSignals; });
		EXPECT_EQ(stream.set_flange_T_effector(tool, c.setNominal), c.expected);
		// In every case the instance's override is set once and the stream reports the new tool,
		// even when the nominal write was refused.
		EXPECT_EQ(overrideSignals, 1);
		EXPECT_TRUE(stream.flange_T_effector().isApprox(tool));
		EXPECT_EQ(stream.nominal.has_value(), c.nominalWritten);
	}

	// Claims support without overriding set_flange_T_effector_nominal, so the call reaches the
	// inherited setter, which fails with the error checked below.
	struct Unimplemented : TestRobotStream
	{
		Unimplemented()
			: TestRobotStream(true)
		{}
	} unimplemented;
	unimplemented.init(twoJointInstance());
	// Drops earlier records so the check below sees only this call's error.
	capture->clear();
	EXPECT_FALSE(unimplemented.set_flange_T_effector(tool, true));
	EXPECT_TRUE(capture->contains(Log::Error, "RobotStateStream",
		"This subclass of RobotStateStream declares support for setting flange_T_effector_nominal, but it does not implement "
		"set_flange_T_effector_nominal()"));
}

TEST(RobotStateStream, ConfigurationWithoutInstance)
{
	Log::ScopedCapture capture(Log::Debug);
	TestRobotStream stream;
	Properties empty;
	stream.configure(&empty);
	stream.configure(nullptr);
	// configure() with empty or null properties and no instance logs nothing at all.
	EXPECT_TRUE(capture->records().empty());

	Properties written;
	// Writing configuration without an instance still adds an empty "Instance" group, with a
	// warning.
	stream.configuration(&written);
	ASSERT_NE(written.subProperties("Instance"), nullptr);
	EXPECT_TRUE(written.subProperties("Instance")->isEmpty());
	EXPECT_TRUE(capture->contains(Log::Warning, "RobotStateStream", "Could not get robot instance configuration"));

	// Feeding that output back, now with an "Instance" group present, reaches the instance step
	// and warns there.
	stream.configure(&written);
	EXPECT_TRUE(capture->contains(Log::Warning, "RobotStateStream", "Could not configure robot instance"));
}

TEST(RobotStateStream, ConfigurationRoundTripThroughXml)
{
	TestRobotStream source;
	source.init(twoJointInstance());
	source.robotInstance()->set_world_T_base(pose(12.5, 0.7));
	source.robotInstance()->set_flange_T_effector_override(pose(0.0, -0.4));
	Properties written("stream");
	source.configuration(&written);

	// Going through XML text and back checks that the base pose and tool override survive
	// serialisation.
	const std::string xml = PropertiesIO::saveToString(&written);
	ASSERT_FALSE(xml.empty());
	const std::unique_ptr<Properties> read = PropertiesIO::loadFromString(xml);
	ASSERT_NE(read, nullptr);

	TestRobotStream target;
	// The target gets its own instance before configure(), since the stored values are applied to
	// the instance.
	target.init(twoJointInstance());
	target.configure(read.get());
	EXPECT_TRUE(target.robotInstance()->world_T_base().isApprox(pose(12.5, 0.7)));
	EXPECT_TRUE(target.flange_T_effector().isApprox(pose(0.0, -0.4)));
	// The coupling carries the configured base pose into the stream's matrix.
	EXPECT_TRUE(target.matrixToWorld().isApprox(pose(12.5, 0.7).matrix()));

	Properties again("stream");
	target.configuration(&again);
	// The target writes the same XML text, so configuration() after configure() reproduces the
	// source for these values.
	EXPECT_EQ(PropertiesIO::saveToString(&again), xml);
}
