#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Support/ur_rtde/ControlProtocol.h"
#include "Support/ur_rtde/ProtocolError.h"
#include "Support/ur_rtde/RTDEControlInterface.h"
#include "Support/ur_rtde/RTDEReceiveInterface.h"
#include "Support/ur_rtde/simulation/ControllerSimulator.h"
#include "Support/ur_rtde/simulation/UrKinematics.h"

using namespace ur_rtde;
using namespace ur_rtde::simulation;
using namespace std::chrono_literals;

namespace {

/// Polls the condition every 5 ms until it holds or the time is up.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 5000ms)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (std::chrono::steady_clock::now() < deadline)
	{
		if (condition())
			return true;
		std::this_thread::sleep_for(5ms);
	}
	return condition();
}

class RtdeLoopback : public ::testing::Test
{
protected:
	RTDEReceiveInterface::Options receiveOptions() const
	{
		RTDEReceiveInterface::Options options;
		options.ports = simulator.ports();
		return options;
	}

	RTDEControlInterface::Options controlOptions() const
	{
		RTDEControlInterface::Options options;
		options.ports = simulator.ports();
		return options;
	}

	ControllerSimulator simulator{ControllerSimulator::Options{}};
};

}  // namespace

TEST_F(RtdeLoopback, StreamsTheRecipeAt500HzWithToolAnalogInputs)
{
	simulator.setToolAnalogInputs(2, 12.5, 7.25);
	RTDEReceiveInterface receive("127.0.0.1", {}, false, false, receiveOptions());
	ASSERT_TRUE(receive.isConnected());
	ASSERT_TRUE(eventually([&] { return receive.robotState() && receive.robotState()->packageCount() > 50; }));
	const auto state = receive.robotState();
	const RobotState first(*state);
	std::this_thread::sleep_for(100ms);
	const RobotState later(*state);
	const double packages = static_cast<double>(later.packageCount() - first.packageCount());
	// Timestamps advance by exactly one period per package.
	EXPECT_NEAR(later.getTimestamp() - first.getTimestamp(), packages * 0.002, 1e-9);
	EXPECT_EQ(later.getTool_analog_input_types(), 2u);
	EXPECT_EQ(later.getTool_analog_input_0(), 12.5);
	EXPECT_EQ(later.getTool_analog_input_1(), 7.25);
	EXPECT_EQ(later.getSafety_mode(), 1);
	EXPECT_EQ(later.getActual_q().size(), 6u);
	EXPECT_NEAR(later.getActual_q()[1], -M_PI / 2, 1e-12);
	EXPECT_EQ(later.getActual_TCP_pose().size(), 6u);
	EXPECT_EQ(receive.controllerVersion().major, 5u);
}

TEST_F(RtdeLoopback, RefusalsAndFaultsEndInClearErrors)
{
	try
	{
		RTDEReceiveInterface receive("127.0.0.1", {"timestamp", "actual_q", "actual_joy"}, false, false, receiveOptions());
		FAIL() << "a recipe with an unknown variable was accepted";
	}
	catch (const ProtocolError& error)
	{
		EXPECT_NE(std::string(error.what()).find("actual_joy"), std::string::npos) << error.what();
	}

	// Nothing listens on a port the simulator had and gave back.
	auto unreachable = receiveOptions();
	{
		ControllerSimulator other{ControllerSimulator::Options{}};
		unreachable.ports = other.ports();
	}
	const auto before = std::chrono::steady_clock::now();
	EXPECT_THROW(RTDEReceiveInterface("127.0.0.1", {}, false, false, unreachable), std::runtime_error);
	EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);

	// A package header below its own size cannot be resynchronised: the connection ends.
	{
		RTDEReceiveInterface receive("127.0.0.1", {}, false, false, receiveOptions());
		simulator.injectRtdeBytes({0x00, 0x02, 0x55});
		EXPECT_TRUE(eventually([&] { return !receive.isConnected(); }));
	}
	// A dropped connection is seen; the last values stay readable; reconnect works.
	{
		RTDEReceiveInterface receive("127.0.0.1", {}, false, false, receiveOptions());
		ASSERT_TRUE(eventually([&] { return receive.robotState() != nullptr; }));
		simulator.dropConnections();
		EXPECT_TRUE(eventually([&] { return !receive.isConnected(); }));
		EXPECT_EQ(receive.getActualQ().size(), 6u);
		EXPECT_TRUE(receive.reconnect());
		EXPECT_TRUE(receive.isConnected());
	}
	// A data package of the wrong size and an unknown package type are skipped.
	{
		RTDEReceiveInterface receive("127.0.0.1", {}, false, false, receiveOptions());
		simulator.injectRtdeBytes({0x00, 0x05, 0x55, 0x01, 0x00});
		simulator.injectRtdeBytes({0x00, 0x04, 0x5A, 0x00});
		simulator.sendRtdeTextMessage("just saying", 1);
		const auto count = receive.robotState() ? receive.robotState()->packageCount() : 0;
		EXPECT_TRUE(eventually([&] { return receive.robotState() && receive.robotState()->packageCount() > count + 20; }));
		EXPECT_TRUE(receive.isConnected());
	}
}

TEST_F(RtdeLoopback, ControlProgramRunsMovesStopsForceAndTeachMode)
{
	RTDEControlInterface control("127.0.0.1", RTDEControlInterface::FLAGS_DEFAULT, 50002, controlOptions());
	ASSERT_TRUE(control.isProgramRunning());
	ASSERT_TRUE(eventually([&] { return control.isSteady(); }));

	// Joint move: not steady while moving, steady at the target.
	JointVector target = simulator.jointPositions();
	target[0] += 0.2;
	ASSERT_TRUE(control.moveJ({target.data(), target.data() + 6}, 1.0, 2.0, true));
	EXPECT_FALSE(control.isSteady());
	ASSERT_TRUE(eventually([&] { return control.isSteady(); }));
	EXPECT_TRUE(simulator.jointPositions().isApprox(target, 1e-9));

	// Force mode stays on across the linear move that follows it.
	ASSERT_TRUE(control.forceMode({0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, -5, 0, 0, 0}, 2, {2, 2, 2, 1, 1, 1}));
	auto pose = simulator.tcpPose();
	pose[2] -= 0.02;
	ASSERT_TRUE(control.moveL({pose.begin(), pose.end()}, 0.1, 0.5, true));
	EXPECT_TRUE(simulator.forceModeActive());
	ASSERT_TRUE(eventually([&] { return control.isSteady(); }));
	EXPECT_TRUE(simulator.forceModeActive());
	EXPECT_NEAR(simulator.tcpPose()[2], pose[2], 1e-6);
	EXPECT_TRUE(control.forceModeStop());
	EXPECT_FALSE(simulator.forceModeActive());

	// A stop mid-move returns once the arm stands still.
	target[0] -= 1.0;
	ASSERT_TRUE(control.moveJ({target.data(), target.data() + 6}, 1.0, 2.0, true));
	std::this_thread::sleep_for(200ms);
	control.stopJ(2.0);
	const JointVector stopped = simulator.jointPositions();
	std::this_thread::sleep_for(50ms);
	EXPECT_TRUE(simulator.jointPositions().isApprox(stopped, 1e-12));
	EXPECT_GT(std::abs(simulator.jointPositions()[0] - target[0]), 0.1);

	// Teach mode refuses moves until it ends.
	EXPECT_TRUE(control.teachMode());
	EXPECT_TRUE(simulator.teachModeActive());
	EXPECT_FALSE(control.moveJ({target.data(), target.data() + 6}, 1.0, 2.0, true));
	EXPECT_TRUE(control.endTeachMode());
	EXPECT_FALSE(simulator.teachModeActive());

	// Malformed arguments never reach the robot.
	const size_t sent = simulator.executedCommands().size();
	EXPECT_FALSE(control.moveL({0.1, 0.2, 0.3, 0, 0}, 0.1, 0.1, true));
	EXPECT_FALSE(control.moveJ({0, 0, 0, 0, 0, NAN}, 0.1, 0.1, true));
	EXPECT_FALSE(control.forceMode({0, 0, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0}, {0, 0, -5, 0, 0, 0}, 2, {2, 2, 2, 1, 1, 1}));
	EXPECT_EQ(simulator.executedCommands().size(), sent);

	const auto commands = simulator.executedCommands();
	const auto force =
		std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.command == ControlProtocol::ForceMode; });
	ASSERT_NE(force, commands.end());
	EXPECT_EQ(force->selection, 0b100);
	EXPECT_EQ(force->forceType, 2);
	EXPECT_EQ(force->arguments[ControlProtocol::argWrench + 2], -5.0);

	control.disconnect();
	EXPECT_TRUE(eventually([&] { return !simulator.programRunning(); }));
}

TEST_F(RtdeLoopback, ControlInterfaceReportsARobotThatCannotRunIt)
{
	simulator.setRemoteControl(false);
	try
	{
		RTDEControlInterface control("127.0.0.1", RTDEControlInterface::FLAGS_DEFAULT, 50002, controlOptions());
		FAIL() << "connected to a robot in Local control";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_NE(std::string(error.what()).find("Remote Control"), std::string::npos) << error.what();
	}
	simulator.setRemoteControl(true);

	RTDEControlInterface control("127.0.0.1", RTDEControlInterface::FLAGS_DEFAULT, 50002, controlOptions());
	simulator.triggerProtectiveStop();
	EXPECT_TRUE(eventually([&] { return !control.isProgramRunning(); }));
	EXPECT_FALSE(control.isSteady());
	JointVector target = simulator.jointPositions();
	EXPECT_FALSE(control.moveJ({target.data(), target.data() + 6}, 1.0, 1.0, true));
	EXPECT_FALSE(control.reconnect());
	simulator.setSafetyMode(1);
	EXPECT_TRUE(control.reconnect());
	EXPECT_TRUE(control.isProgramRunning());
}
