/*
 * Checks the UR arm models and the blueprint, the fake control streams, and the state and control
 * streams against the simulator of URSimulatorFixture. Streams publish on their own threads, so
 * StateRecorder keeps every published RobotState under a mutex and the tests poll it with
 * eventually. The simulator tests open and start a stream and record its states. They then make
 * the simulator stall, resume or drop its connections and check what is published and logged. The
 * end-to-end test builds the control stream through CreateRobotStreamAlgorithm and drives motions
 * through its control interfaces.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotStateStreamData.h"
#include "Source/UniversalRobots/FakeURControlStream.h"
#include "Source/UniversalRobots/URBlueprints.h"
#include "Source/UniversalRobots/URControlStream.h"
#include "Source/UniversalRobots/URPoseConversions.h"
#include "Source/UniversalRobots/URRobotModels.h"
#include "Source/UniversalRobots/URRunner.h"
#include "Source/UniversalRobots/URStateStream.h"
#include "Support/ur_rtde/ControlProtocol.h"
#include "Support/ur_rtde/simulation/UrKinematics.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/UniversalRobots/URTestSupport.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;
using namespace std::chrono_literals;

namespace {

/// Keeps every state a stream publishes (listeners run on the publishing thread).
class StateRecorder
{
public:
	// Subscribes at construction, so states published before then are not kept; outputs that are
	// not RobotStateStreamData are ignored.
	explicit StateRecorder(RobotStateStream& stream)
	{
		m_connection = stream.signalOutput.connect([this](std::shared_ptr<const StreamData> data) {
			if (const auto* item = dynamic_cast<const RobotStateStreamData*>(data.get()))
			{
				std::lock_guard<std::mutex> lock(m_mutex);
				m_states.push_back(item->robotState);
			}
		});
	}
	// Disconnecting before the members go away keeps the publishing thread from calling a lambda
	// whose this is already destroyed.
	~StateRecorder() { m_connection->disconnect(); }

	// Returns a copy taken under the lock, so callers can iterate over it while the publisher
	// keeps appending.
	std::vector<std::shared_ptr<const RobotState>> states() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_states;
	}
	size_t count() const { return states().size(); }

private:
	mutable std::mutex m_mutex;
	std::vector<std::shared_ptr<const RobotState>> m_states;
	std::shared_ptr<SignalConnection> m_connection;
};

// True for a non-empty string of digits with at most a leading '-': "-42" and "17" pass, while
// "4-2" and "" fail.
bool onlyDigits(const std::string& text)
{
	return !text.empty() && text.find_first_not_of("-0123456789") == std::string::npos && text.find('-', 1) == std::string::npos;
}

}  // namespace

TEST(URModels, EmbeddedDescriptionsLoadOncePerArm)
{
	registerPathHandlersOnce();
	// A model loader returns the same shared object on every call, and different arms get distinct
	// models.
	EXPECT_EQ(UR5eArmRobotModel().get(), UR5eArmRobotModel().get());
	EXPECT_NE(UR5ArmRobotModel().get(), UR5eArmRobotModel().get());
	// Flange height at zero joints: shoulder height d1 minus the wrist-2 offset d5.
	struct Row
	{
		std::string type;
		double flangeHeight;
	};
	// Flange heights are in metres while the model works in millimetres, hence the ×1000 below.
	// For the UR5e, 0.1625 - 0.0997 = 0.0628 m, so the flange z at zero joints is expected at 62.8
	// mm.
	const Row rows[] = {{SupportedRobotTypes::UR5, 0.089159 - 0.09465}, {SupportedRobotTypes::UR5e, 0.1625 - 0.0997},
		{SupportedRobotTypes::UR10, 0.1273 - 0.1157}, {SupportedRobotTypes::UR10e, 0.1807 - 0.11985}};
	for (const Row& row : rows)
	{
		const auto model = urRobotModelForType(row.type);
		ASSERT_TRUE(model) << row.type;
		EXPECT_EQ(model->baseName(), "base_link");
		EXPECT_EQ(model->flangeName(), std::optional<std::string>("tool0"));
		EXPECT_EQ(model->endEffectorName(), "tool0");
		EXPECT_EQ(model->jointNames(true),
			(std::vector<std::string>{
				"shoulder_pan_joint", "shoulder_lift_joint", "elbow_joint", "wrist_1_joint", "wrist_2_joint", "wrist_3_joint"}));
		const auto states = model->groupStates();
		for (const char* name : {"home", "up", "test_configuration"})
			EXPECT_TRUE(states.count(name)) << name;
		JointState joints;
		joints.position.measured = Eigen::VectorXd::Zero(6);
		const RobotState state(std::make_shared<RobotInstance>(model), joints);
		EXPECT_NEAR(state.base_T_flange()->translation().z(), row.flangeHeight * 1000.0, 1e-6) << row.type;
	}
	// An arm type without a description yields no model.
	EXPECT_FALSE(urRobotModelForType("Universal Robots UR3"));
}

TEST(URBlueprint, PropertiesLocationAndStreamCreation)
{
	registerPathHandlersOnce();
	URRobotLocation location("a", "b");
	Properties empty;
	// configure with empty Properties keeps the values given at construction.
	location.configure(&empty);
	EXPECT_EQ(location.ip.value(), "a");
	EXPECT_EQ(location.urType.value(), "b");

	const auto blueprints = urBlueprints();
	ASSERT_EQ(blueprints.size(), 1u);
	const RobotBlueprint& blueprint = blueprints[0];
	EXPECT_EQ(blueprint.name, "Universal Robots UR5e");
	EXPECT_EQ(blueprint.loadModel().get(), UR5eArmRobotModel().get());

	// The simulated stream needs no parameters. State and Control both offer an empty ip with its
	// label and a read-only urType fixed to the blueprint's arm.
	const Properties simulated = blueprint.streamCreationProperties(RobotStreamType::Simulated);
	EXPECT_EQ(simulated.name(), "Stream Properties");
	EXPECT_TRUE(simulated.paramNames().empty());
	for (RobotStreamType type : {RobotStreamType::State, RobotStreamType::Control})
	{
		const Properties properties = blueprint.streamCreationProperties(type);
		EXPECT_EQ(properties.name(), "Stream Properties");
		std::string ip = "unset";
		std::string urType;
		EXPECT_TRUE(properties.param("ip", ip));
		EXPECT_EQ(ip, "");
		std::string label;
		EXPECT_TRUE(properties.paramAttribute("ip", "label", label));
		EXPECT_EQ(label, "Robot IP address");
		EXPECT_TRUE(properties.param("urType", urType));
		EXPECT_EQ(urType, "Universal Robots UR5e");
		std::string readOnly;
		EXPECT_TRUE(properties.paramAttribute("urType", "read-only", readOnly));
		EXPECT_EQ(readOnly, "true");
	}

	Properties user("Stream Properties");
	user.setParam("ip", std::string("192.0.2.10"));
	user.setParam("urType", std::string("Universal Robots UR10"));
	// The user's urType is ignored: a stream built from the blueprint stays a UR5e with the UR5e
	// model, while taking the user's ip.
	auto control = blueprint.createStream(RobotStreamType::Control, user);
	ASSERT_TRUE(dynamic_cast<URControlStream*>(control.get()));
	EXPECT_EQ(control->robotType(), "Universal Robots UR5e");
	EXPECT_EQ(control->name(), "UR Control Stream");
	EXPECT_EQ(control->robotModel().get(), UR5eArmRobotModel().get());
	EXPECT_EQ(static_cast<URControlStream*>(control.get())->runner()->urLocation()->ip.value(), "192.0.2.10");
	auto state = blueprint.createStream(RobotStreamType::State, user);
	ASSERT_TRUE(dynamic_cast<URStateStream*>(state.get()));
	EXPECT_EQ(state->name(), "UR State Stream");
	EXPECT_EQ(state->currentState(), Stream::Closed);
	auto fake = blueprint.createStream(RobotStreamType::Simulated, user);
	ASSERT_TRUE(dynamic_cast<FakeURControlStream*>(fake.get()));
	EXPECT_EQ(fake->name(), "Fake UR Robot Control Stream");
	// A stream type outside the three known ones yields no stream.
	EXPECT_FALSE(blueprint.createStream(static_cast<RobotStreamType>(3), user));
	EXPECT_EQ(blueprint.createCustomControlWidget(*control, nullptr), nullptr);

	// Streams made directly keep their own type choice.
	URControlStream ur10(URRobotLocation("192.0.2.10", SupportedRobotTypes::UR10), "ur10");
	EXPECT_EQ(ur10.robotType(), SupportedRobotTypes::UR10);
	EXPECT_EQ(ur10.robotModel().get(), UR10ArmRobotModel().get());
	URStateStream stateUr10(URRobotLocation("192.0.2.10", SupportedRobotTypes::UR10), "state");
	EXPECT_EQ(stateUr10.robotType(), SupportedRobotTypes::UR5e);
	EXPECT_FALSE(stateUr10.supportsSetting_flange_T_effector_nominal());
	EXPECT_FALSE(ur10.supportsSetting_flange_T_effector_nominal());
	// Each stream gets a numeric uuid of its own.
	EXPECT_TRUE(onlyDigits(ur10.uuid()));
	EXPECT_NE(ur10.uuid(), stateUr10.uuid());

	Log::ScopedCapture capture(Log::Debug);
	// An arm type with no model makes open fail with exactly one error logged under
	// URControlStream.
	URControlStream unknown(URRobotLocation("192.0.2.10", "Universal Robots UR3"), "unknown");
	EXPECT_FALSE(unknown.open());
	EXPECT_EQ(capture->texts(Log::Error, "URControlStream").size(), 1u);
}

// States nobody holds are refilled for later publications: they carry the inputs of
// their new publication, not those of their first.
TEST(FakeURStream, RefilledStatesCarryTheCurrentToolAnalogInputs)
{
	registerPathHandlersOnce();
	FakeURControlStream stream("fake");
	// No start is called, so states are published only by the publishRobotState calls below and
	// can be read right after each one.
	stream.initRobotInstance();
	ASSERT_TRUE(stream.init());
	std::vector<const RobotState*> published;
	for (int value = 0; value < 6; ++value)
	{
		stream.setToolAnalogInputValue(0, value);
		stream.publishRobotState();
		const auto last = stream.lastRobotStateShared();
		// Only the raw pointer is kept; last is released at the end of each round, so the stream
		// may refill that state for a later publication.
		published.push_back(last.get());
		const auto* ur = dynamic_cast<const URRobotState*>(last.get());
		ASSERT_TRUE(ur);
		EXPECT_EQ(ur->toolAnalogInputs[0].value, value);
	}
	// Fewer distinct addresses than publications show that states were reused, and the check above
	// shows each reuse carried the new value.
	EXPECT_LT(std::set<const RobotState*>(published.begin(), published.end()).size(), published.size());
}

TEST(FakeURStream, PublishesTheToolAnalogInputsWithEveryState)
{
	registerPathHandlersOnce();
	FakeURControlStream stream("fake");
	EXPECT_EQ(stream.robotType(), SupportedRobotTypes::UR5e);
	StateRecorder recorder(stream);
	ASSERT_TRUE(stream.open());
	ASSERT_TRUE(stream.start());
	EXPECT_EQ(stream.robotModel().get(), UR5eArmRobotModel().get());
	// Every state from the started stream must show both tool inputs at the default 4.0, with
	// input 0 as a current.
	ASSERT_TRUE(eventually([&] { return recorder.count() > 3; }));
	using Type = URRobotState::AnalogIoState::Type;
	for (const auto& state : recorder.states())
	{
		const auto* ur = dynamic_cast<const URRobotState*>(state.get());
		ASSERT_TRUE(ur);
		EXPECT_EQ(ur->toolAnalogInputs[0].type, Type::Current);
		EXPECT_EQ(ur->toolAnalogInputs[0].value, 4.0);
		EXPECT_EQ(ur->toolAnalogInputs[1].value, 4.0);
	}
	// Turning input 1 into a 7.5 voltage shows up in the states that follow, and input 0 stays at
	// 4.0.
	stream.setToolAnalogInput(1, {Type::Voltage, 7.5});
	stream.publishRobotState();
	const size_t seen = recorder.count();
	ASSERT_TRUE(eventually([&] { return recorder.count() > seen + 3; }));
	const auto* last = dynamic_cast<const URRobotState*>(recorder.states().back().get());
	ASSERT_TRUE(last);
	EXPECT_EQ(last->toolAnalogInputs[1].type, Type::Voltage);
	EXPECT_EQ(last->toolAnalogInputs[1].value, 7.5);
	EXPECT_EQ(last->toolAnalogInputs[0].value, 4.0);
	const auto instanceBefore = stream.robotInstance();
	// A second initRobotInstance keeps the existing instance.
	stream.initRobotInstance();
	EXPECT_EQ(stream.robotInstance(), instanceBefore);
	stream.close();

	FakeUR5ControlStream ur5("ur5");
	ur5.initRobotInstance();
	EXPECT_EQ(ur5.robotModel().get(), UR5ArmRobotModel().get());
	FakeURControlStream ur10e(SupportedRobotTypes::UR10e, "ur10e");
	ur10e.initRobotInstance();
	EXPECT_EQ(ur10e.robotModel().get(), UR10eArmRobotModel().get());
	// A type outside the UR arms is rejected by the constructor.
	EXPECT_THROW(FakeURControlStream(SupportedRobotTypes::FrankaPanda, "panda"), std::invalid_argument);
}

class URStreamsTest : public URSimulatorFixture
{};

TEST_F(URStreamsTest, StateStreamPublishesTheControllerStateWithAnalogInputs)
{
	Log::ScopedCapture capture(Log::Debug);
	simulator.setToolAnalogInputs(1, 7.5, 12.0);
	// Nothing answers at that address, so open fails. The first error names the address, and a
	// second, non-empty error follows.
	URStateStream unreachable(URRobotLocation("127.0.0.2", SupportedRobotTypes::UR5e), "unreachable");
	EXPECT_FALSE(unreachable.open());
	const auto errors = capture->texts(Log::Error, "");
	ASSERT_GE(errors.size(), 2u);
	EXPECT_EQ(errors[0], "Could not connect to the UR robot at the IP address 127.0.0.2");
	EXPECT_FALSE(errors[1].empty());

	URStateStream stream(URRobotLocation(simulatorAddress, SupportedRobotTypes::UR5e), "state");
	StateRecorder recorder(stream);
	ASSERT_TRUE(stream.open());
	ASSERT_TRUE(stream.start());
	ASSERT_TRUE(eventually([&] { return recorder.count() >= 5; }));
	const auto states = recorder.states();
	using Type = URRobotState::AnalogIoState::Type;
	// Each state carries the simulator's analog inputs and the home value -π/2 of joint 1, and has
	// a commanded flange frame.
	for (const auto& state : states)
	{
		const auto* ur = dynamic_cast<const URRobotState*>(state.get());
		ASSERT_TRUE(ur);
		EXPECT_EQ(ur->toolAnalogInputs[0].type, Type::Voltage);
		EXPECT_EQ(ur->toolAnalogInputs[0].value, 7.5);
		EXPECT_EQ(ur->toolAnalogInputs[1].type, Type::Current);
		EXPECT_EQ(ur->toolAnalogInputs[1].value, 12.0);
		EXPECT_NEAR(ur->jointState.position.measured[1], -M_PI / 2, 1e-12);
		ASSERT_TRUE(ur->cartesianFrames && ur->cartesianFrames->flange && ur->cartesianFrames->flange->commanded);
	}
	// Device timestamps grow from the first recorded state to the last.
	EXPECT_GT(states.back()->deviceTimestamp, states.front()->deviceTimestamp);
	EXPECT_EQ(capture->countContaining("Could not convert a Universal Robot pose"), 0u);

	// A controller that stops sending: no states until it sends again, and one
	// line about it however long the stall lasts. The stall ends when the test
	// ends it, so a slow worker cannot miss it.
	simulator.stallStream();
	ASSERT_TRUE(eventually([&] { return capture->countContaining("sends no data") >= 1; }, 20s));
	// Packages sent just before the stall may still arrive late on a loaded
	// machine (and end the stall once more); after that, the stream is quiet: a
	// stream that republished old states or logged every cycle never would be.
	size_t duringStall = 0;
	// Each try samples the state count and the stall lines, waits 100 ms, and succeeds only if
	// neither changed; late packages simply cause another try.
	ASSERT_TRUE(eventually(
		[&] {
			duringStall = recorder.count();
			const size_t lines = capture->countContaining("sends no data");
			std::this_thread::sleep_for(100ms);
			return recorder.count() == duringStall && capture->countContaining("sends no data") == lines;
		},
		20s));
	simulator.resumeStream();
	// More than two new states after resuming show that the stream picks up again by itself.
	EXPECT_TRUE(eventually([&] { return recorder.count() > duringStall + 2; }, 20s));

	// A lost connection is reported once and stale states are not republished.
	simulator.dropConnections();
	ASSERT_TRUE(eventually([&] { return capture->countContaining("Lost the connection to the UR robot") == 1; }));
	const size_t afterLoss = recorder.count();
	std::this_thread::sleep_for(100ms);
	// No state arrives in the 100 ms after the loss, and the loss is logged only once.
	EXPECT_EQ(recorder.count(), afterLoss);
	EXPECT_EQ(capture->countContaining("Lost the connection to the UR robot"), 1u);
	EXPECT_TRUE(stream.stop());
	EXPECT_TRUE(stream.close());
	EXPECT_TRUE(stream.open());  // a new connection
	EXPECT_TRUE(stream.close());
}

TEST_F(URStreamsTest, ControlStreamEndToEndThroughCreateRobotStream)
{
	registerURBlueprintOnce();
	CreateRobotStreamAlgorithm algorithm;
	algorithm.robotType.setValue(SupportedRobotTypes::UR5e);
	algorithm.streamType.setValue(RobotStreamType::Control);
	// Starts from the factory's properties for the UR5e control stream and sets only ip. The
	// algorithm builds the stream, which then reaches Running without a start call here.
	Properties properties =
		*RobotFactory::instance().streamCreationProperties(RobotStreamType::Control, SupportedRobotTypes::UR5e);
	properties.setParam("ip", simulatorAddress);
	algorithm.setStreamProperties(properties);
	algorithm.compute();
	ASSERT_EQ(algorithm.status(), Algorithm::Success);
	auto output = algorithm.takeOutput();
	std::unique_ptr<URControlStream> stream = output.extractFirst<URControlStream>();
	ASSERT_TRUE(stream);
	// The pauses of a loaded machine must not end this test's motions (the stall
	// limit has a test of its own).
	stream->runner()->setStalledStreamLimit(10s);
	ASSERT_TRUE(eventually([&] { return stream->currentState() == Stream::Running; }, 10s));
	StateRecorder recorder(*stream);

	// The stream offers point-to-point goals only; streaming control and collision presets are
	// absent.
	for (const char* name : {"StatusInterface", "ControllerInterface", "CartesianPTPControlInterface", "JointPTPControlInterface",
			 "PlanningFrameInterface"})
		EXPECT_TRUE(stream->controlInterfaces.count(name)) << name;
	for (const char* name :
		{"JointStreamingControlInterface", "CartesianStreamingControlInterface", "CollisionDetectionPresetInterface"})
		EXPECT_FALSE(stream->controlInterfaces.count(name)) << name;
	auto* status = dynamic_cast<StatusInterface*>(stream->controlInterfaces.at("StatusInterface"));
	auto* joint = dynamic_cast<JointPTPControlInterface*>(stream->controlInterfaces.at("JointPTPControlInterface"));
	auto* cartesian = dynamic_cast<CartesianPTPControlInterface*>(stream->controlInterfaces.at("CartesianPTPControlInterface"));
	ASSERT_TRUE(status && joint && cartesian);

	// A joint motion: states while moving, the future true once steady.
	Eigen::VectorXd target = simulator.jointPositions();
	target[0] += 0.4;
	const size_t before = recorder.count();
	MotionResult result = joint->startMotion(target, RateLimits{100, 0.8, 200, 1.5});
	ASSERT_TRUE(result);
	EXPECT_TRUE(status->isMoving());
	ASSERT_EQ(result->wait_for(10s), std::future_status::ready);
	EXPECT_TRUE(result->get());
	// At least five states must be published during the move.
	EXPECT_GE(recorder.count(), before + 5);
	ASSERT_TRUE(eventually([&] { return recorder.states().back()->jointState.position.measured.isApprox(target, 1e-9); }, 2s));

	// A linear motion 30 mm down in the world, from the published pose.
	const auto effector = recorder.states().back()->world_T_refFrame(ReferenceFrame::Effector);
	ASSERT_TRUE(effector);
	Eigen::Isometry3d goal = *effector;
	goal.translation().z() -= 30.0;
	const double heightBefore = simulator.tcpPose()[2];
	result = cartesian->startMotion(goal, RateLimits{50, 0.5, 200, 1.0});
	ASSERT_TRUE(result);
	ASSERT_EQ(result->wait_for(10s), std::future_status::ready);
	EXPECT_TRUE(result->get());
	EXPECT_NEAR(simulator.tcpPose()[2], heightBefore - 0.030, 1e-6);

	// The goal T(100, 0, 0)·Rz(π/2) in the world, with the robot placed so that the
	// controller receives a pose 20 mm below the current one: the pose sent is the
	// world goal taken into the base, turned into the controller's frame, in metres.
	{
		auto here = simulator.tcpPose();
		here[2] -= 0.020;
		Eigen::Isometry3d controllerGoal = ur_rtde::simulation::poseToTransform(here);
		controllerGoal.translation() *= 1000.0;
		Eigen::Isometry3d worldGoal = Eigen::Isometry3d::Identity();
		worldGoal.translation() = Eigen::Vector3d(100, 0, 0);
		worldGoal.linear() = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
		// Solves for the placement: with this world_T_base, world_T_base⁻¹ · worldGoal equals
		// urControllerBaseRotation()⁻¹ · controllerGoal, which is the pose 20 mm lower in the
		// model's base frame.
		const Eigen::Isometry3d world_T_base = worldGoal * controllerGoal.inverse() * urControllerBaseRotation();
		stream->robotInstance()->set_world_T_base(world_T_base);
		const size_t sent = simulator.executedCommands().size();
		result = cartesian->startMotion(worldGoal, RateLimits{50, 0.5, 200, 1.0});
		ASSERT_TRUE(result);
		const auto commands = simulator.executedCommands();
		// The search starts at sent, so commands of earlier motions are skipped.
		const auto moveL = std::find_if(commands.begin() + static_cast<std::ptrdiff_t>(sent), commands.end(),
			[](const auto& c) { return c.command == ur_rtde::ControlProtocol::MoveL; });
		ASSERT_NE(moveL, commands.end());
		for (size_t i = 0; i < 3; ++i)
			EXPECT_NEAR(moveL->arguments[i], here[i], 1e-9) << i;
		// Rotations are compared as matrices, since an equal rotation may be sent as a different
		// rotation vector.
		EXPECT_TRUE(ur_rtde::simulation::poseToTransform({0, 0, 0, moveL->arguments[3], moveL->arguments[4], moveL->arguments[5]})
						.linear()
						.isApprox(ur_rtde::simulation::poseToTransform(here).linear(), 1e-9));
		ASSERT_EQ(result->wait_for(10s), std::future_status::ready);
		EXPECT_TRUE(result->get());

		// Stopped halfway through a longer linear motion: stopl(10.0), then force mode ends.
		here[2] -= 0.2;
		controllerGoal = ur_rtde::simulation::poseToTransform(here);
		controllerGoal.translation() *= 1000.0;
		result =
			cartesian->startMotion(world_T_base * urControllerBaseRotation() * controllerGoal, RateLimits{50, 0.5, 200, 1.0});
		ASSERT_TRUE(result);
		std::this_thread::sleep_for(300ms);
		const size_t beforeStop = simulator.executedCommands().size();
		status->stopMotion();
		EXPECT_FALSE(result->get());
		const auto stops = simulator.executedCommands();
		// StopL with 10.0 must come first after the stop, followed by EndForceMode.
		ASSERT_GE(stops.size(), beforeStop + 2);
		EXPECT_EQ(stops[beforeStop].command, ur_rtde::ControlProtocol::StopL);
		EXPECT_EQ(stops[beforeStop].arguments[0], 10.0);
		EXPECT_EQ(stops[beforeStop + 1].command, ur_rtde::ControlProtocol::EndForceMode);
	}

	// Teach mode through the runner, which offers it under no name.
	EXPECT_TRUE(stream->runner()->startGravityCompensation());
	EXPECT_TRUE(simulator.teachModeActive());
	EXPECT_TRUE(stream->runner()->stopGravityCompensation());

	// Moved by hand: the stream shows it without a motion.
	ur_rtde::simulation::JointVector moved = simulator.jointPositions();
	moved[5] += 0.5;
	// Joints moved in the simulator directly, with no motion, must still appear in the published
	// states.
	simulator.setJointPositions(moved);
	EXPECT_TRUE(
		eventually([&] { return std::abs(recorder.states().back()->jointState.position.measured[5] - moved[5]) < 1e-9; }, 2s));

	// Stop disconnects, start connects again; close is final.
	EXPECT_TRUE(stream->stop());
	EXPECT_EQ(status->isError(), false);
	EXPECT_EQ(stream->runner()->status(), 0);
	EXPECT_TRUE(stream->start());
	EXPECT_EQ(stream->runner()->status(), 2);
	EXPECT_TRUE(stream->stop());
	EXPECT_TRUE(stream->close());
	EXPECT_FALSE(stream->controlInterfaces.count("StatusInterface"));
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(stream->open());
	EXPECT_TRUE(capture->contains(Log::Error, "URControlStream", "Runner not existing, can't open stream"));
}

TEST_F(URStreamsTest, ControlStreamStartFailsClearlyWhenNoControllerAnswers)
{
	URControlStream stream(URRobotLocation("127.0.0.2", SupportedRobotTypes::UR5e), "nowhere");
	ASSERT_TRUE(stream.open());
	// The whole failed start must take less than 5 s.
	const auto before = std::chrono::steady_clock::now();
	bool started = true;
	// start may report the failure by returning false or by throwing; a thrown error must name the
	// address.
	try
	{
		started = stream.start();
	}
	catch (const std::exception& error)
	{
		started = false;
		EXPECT_NE(std::string(error.what()).find("127.0.0.2"), std::string::npos) << error.what();
	}
	EXPECT_FALSE(started);
	EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
	EXPECT_NE(stream.currentState(), Stream::Running);
	// After the failure the stream is not Running and the runner stays at status 0.
	EXPECT_EQ(stream.runner()->status(), 0);
}

// The simulated streams publish from their worker; each closes it in its own
// destructor, so that destroying one while it runs leaves the worker nothing
// half-destroyed to call (a class that forgets fails the test at once).
TEST(FakeURStream, IsDestroyedWhileItsWorkerRuns)
{
	registerPathHandlersOnce();
	// Both the UR5 subclass and the base class set up for a UR10e are destroyed while running.
	const std::function<std::unique_ptr<FakeURControlStream>()> makers[] = {
		[] { return std::make_unique<FakeUR5ControlStream>("ur5"); },
		[] { return std::make_unique<FakeURControlStream>(SupportedRobotTypes::UR10e, "ur10e"); },
	};
	for (const auto& make : makers)
	{
		auto stream = make();
		std::atomic<int> published{0};
		const auto connection = stream->signalOutput.connect([&](std::shared_ptr<const StreamData>) { ++published; });
		ASSERT_TRUE(stream->start());
		ASSERT_TRUE(eventually([&] { return published.load() >= 3; }));
		// Reset with no stop or close call, so the destructor alone must end the worker while the
		// listener is still connected.
		stream.reset();
	}
}
