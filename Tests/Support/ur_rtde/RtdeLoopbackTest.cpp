/*
 * Runs the receive interface, the control interface and the bare RtdeConnection over loopback TCP
 * against a ControllerSimulator, checking streaming, refusals, faults, log volume and the
 * simulator's own limits. The fixture makes one simulator per test, and receiveOptions and
 * controlOptions point default options at the ports it reports; tests that need a differently set
 * up controller build their own simulator and swap in its ports the same way. Waiting goes through
 * eventually, which polls a condition and returns whether it came true, so no test depends on
 * exact thread timing. LogLines objects are made before the client under test so its lines are
 * caught from the start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <thread>

#include "Support/ur_rtde/ByteWriter.h"
#include "Support/ur_rtde/ControlProtocol.h"
#include "Support/ur_rtde/PackageAssembler.h"
#include "Support/ur_rtde/ProtocolError.h"
#include "Support/ur_rtde/RTDEControlInterface.h"
#include "Support/ur_rtde/RTDEReceiveInterface.h"
#include "Support/ur_rtde/RtdeConnection.h"
#include "Support/ur_rtde/TcpLink.h"
#include "Support/ur_rtde/TextMessage.h"
#include "Support/ur_rtde/simulation/ControllerSimulator.h"
#include "Support/ur_rtde/simulation/UrKinematics.h"
#include "Tests/Support/ur_rtde/LogLines.h"
#include "Tests/TestSupport/Eventually.h"

using namespace ur_rtde;
using namespace ur_rtde::simulation;
using namespace std::chrono_literals;

namespace {

using Kestrova::Testing::eventually;

using Bytes = std::vector<uint8_t>;

// Joins two byte vectors; first is taken by value so it can be appended to and returned, which
// lets packages be chained with +.
Bytes operator+(Bytes first, const Bytes& second)
{
	first.insert(first.end(), second.begin(), second.end());
	return first;
}

class RtdeLoopback : public ::testing::Test
{
protected:
	// Default receive options except for the ports, so the client reaches this test's simulator.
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

	// Built with default options before each test body and destroyed after it, so state set on it
	// by one test never reaches another.
	ControllerSimulator simulator{ControllerSimulator::Options{}};
};

}  // namespace

TEST_F(RtdeLoopback, StreamsTheRecipeAt500HzWithToolAnalogInputs)
{
	simulator.setToolAnalogInputs(2, 12.5, 7.25);
	// With an empty variable list the stream still carries every value read below, including the
	// three tool analog values set just before.
	RTDEReceiveInterface receive("127.0.0.1", {}, false, false, receiveOptions());
	ASSERT_TRUE(receive.isConnected());
	// Waiting for more than 50 packages lets the stream settle before it is sampled.
	ASSERT_TRUE(eventually([&] { return receive.robotState() && receive.robotState()->packageCount() > 50; }));
	const auto state = receive.robotState();
	// RobotState is copied twice, 100 ms apart, from a shared state that keeps updating; the
	// copies stay fixed for the comparisons.
	const RobotState first(*state);
	std::this_thread::sleep_for(100ms);
	const RobotState later(*state);
	// At 500 Hz one package is 0.002 s of controller time: 50 packages between the copies must add
	// exactly 0.1 s to the timestamp.
	const double packages = static_cast<double>(later.packageCount() - first.packageCount());
	// Timestamps advance by exactly one period per package.
	EXPECT_NEAR(later.getTimestamp() - first.getTimestamp(), packages * 0.002, 1e-9);
	EXPECT_EQ(later.getTool_analog_input_types(), 2u);
	EXPECT_EQ(later.getTool_analog_input_0(), 12.5);
	EXPECT_EQ(later.getTool_analog_input_1(), 7.25);
	EXPECT_EQ(later.getSafety_mode(), 1);
	EXPECT_EQ(later.getActual_q().size(), 6u);
	// The simulator streams joint 1 at -pi/2.
	EXPECT_NEAR(later.getActual_q()[1], -M_PI / 2, 1e-12);
	EXPECT_EQ(later.getActual_TCP_pose().size(), 6u);
	EXPECT_EQ(receive.controllerVersion().major, 5u);
}

TEST_F(RtdeLoopback, RefusalsAndFaultsEndInClearErrors)
{
	try
	{
		// An unknown variable in the requested recipe ends the constructor with ProtocolError
		// naming it.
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
		// This simulator lives only for the block, so its ports are closed again by the time they
		// are used.
		ControllerSimulator other{ControllerSimulator::Options{}};
		unreachable.ports = other.ports();
	}
	const auto before = std::chrono::steady_clock::now();
	EXPECT_THROW(RTDEReceiveInterface("127.0.0.1", {}, false, false, unreachable), std::runtime_error);
	// The failed connect must throw within 3 s instead of hanging.
	EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);

	// A package header below its own size cannot be resynchronised: the connection ends.
	{
		RTDEReceiveInterface receive("127.0.0.1", {}, false, false, receiveOptions());
		simulator.injectRtdeBytes({0x00, 0x02, 0x55});
		// isConnected must turn false on its own, without any call from the test.
		EXPECT_TRUE(eventually([&] { return !receive.isConnected(); }));
	}
	// A dropped connection is seen; the last values stay readable; reconnect works.
	{
		RTDEReceiveInterface receive("127.0.0.1", {}, false, false, receiveOptions());
		ASSERT_TRUE(eventually([&] { return receive.robotState() != nullptr; }));
		simulator.dropConnections();
		EXPECT_TRUE(eventually([&] { return !receive.isConnected(); }));
		// The values read before the drop stay available while disconnected.
		EXPECT_EQ(receive.getActualQ().size(), 6u);
		EXPECT_TRUE(receive.reconnect());
		EXPECT_TRUE(receive.isConnected());
	}
	// A data package of the wrong size and an unknown package type are skipped.
	{
		RTDEReceiveInterface receive("127.0.0.1", {}, false, false, receiveOptions());
		// A data package with only two payload bytes, a package of unknown type and a text message
		// must each be passed over without ending the stream.
		simulator.injectRtdeBytes({0x00, 0x05, 0x55, 0x01, 0x00});
		simulator.injectRtdeBytes({0x00, 0x04, 0x5A, 0x00});
		simulator.sendRtdeTextMessage("just saying", 1);
		// count is 0 when no state has arrived yet; either way the stream must pass 20 more
		// packages after the odd ones.
		const auto count = receive.robotState() ? receive.robotState()->packageCount() : 0;
		EXPECT_TRUE(eventually([&] { return receive.robotState() && receive.robotState()->packageCount() > count + 20; }));
		EXPECT_TRUE(receive.isConnected());
	}
}

TEST_F(RtdeLoopback, ControlProgramRunsMovesStopsForceAndTeachMode)
{
	// The constructor sends the control program and returns with it running.
	RTDEControlInterface control("127.0.0.1", RTDEControlInterface::FLAGS_DEFAULT, 50002, controlOptions());
	ASSERT_TRUE(control.isProgramRunning());
	ASSERT_TRUE(eventually([&] { return control.isSteady(); }));

	// Joint move: not steady while moving, steady at the target.
	JointVector target = simulator.jointPositions();
	target[0] += 0.2;
	// With its last argument true moveJ returns while the arm still moves, as the next line shows;
	// the registers test passes false and finds the arm at the target on return.
	ASSERT_TRUE(control.moveJ({target.data(), target.data() + 6}, 1.0, 2.0, true));
	EXPECT_FALSE(control.isSteady());
	ASSERT_TRUE(eventually([&] { return control.isSteady(); }));
	EXPECT_TRUE(simulator.jointPositions().isApprox(target, 1e-9));

	// Force mode stays on across the linear move that follows it.
	ASSERT_TRUE(control.forceMode({0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, -5, 0, 0, 0}, 2, {2, 2, 2, 1, 1, 1}));
	auto pose = simulator.tcpPose();
	pose[2] -= 0.02;
	// The TCP is sent 0.02 m down, and force mode must stay active during and after that move.
	ASSERT_TRUE(control.moveL({pose.begin(), pose.end()}, 0.1, 0.5, true));
	EXPECT_TRUE(simulator.forceModeActive());
	ASSERT_TRUE(eventually([&] { return control.isSteady(); }));
	EXPECT_TRUE(simulator.forceModeActive());
	EXPECT_NEAR(simulator.tcpPose()[2], pose[2], 1e-6);
	EXPECT_TRUE(control.forceModeStop());
	EXPECT_FALSE(simulator.forceModeActive());

	// A stop mid-move returns once the arm stands still.
	target[0] -= 1.0;
	// A move 1 rad back is cut 200 ms in; stopJ returns only once the arm stands still, so
	// positions 50 ms later match to 1e-12 and joint 0 is still more than 0.1 rad from the target.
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
	// moveJ returns false while teach mode is on.
	EXPECT_FALSE(control.moveJ({target.data(), target.data() + 6}, 1.0, 2.0, true));
	EXPECT_TRUE(control.endTeachMode());
	EXPECT_FALSE(simulator.teachModeActive());

	// Malformed arguments never reach the robot.
	const size_t sent = simulator.executedCommands().size();
	// The pose has five values instead of six.
	EXPECT_FALSE(control.moveL({0.1, 0.2, 0.3, 0, 0}, 0.1, 0.1, true));
	EXPECT_FALSE(control.moveJ({0, 0, 0, 0, 0, NAN}, 0.1, 0.1, true));
	// Only the selection entry differs from the accepted call earlier: 2 in place of 1 is refused.
	EXPECT_FALSE(control.forceMode({0, 0, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0}, {0, 0, -5, 0, 0, 0}, 2, {2, 2, 2, 1, 1, 1}));
	EXPECT_EQ(simulator.executedCommands().size(), sent);

	// The force mode command sent earlier is looked up among those executed, and its selection,
	// force type and the z entry of the wrench are checked as the simulator decoded them.
	const auto commands = simulator.executedCommands();
	const auto force =
		std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.command == ControlProtocol::ForceMode; });
	ASSERT_NE(force, commands.end());
	EXPECT_EQ(force->selection, 0b100);
	EXPECT_EQ(force->forceType, 2);
	EXPECT_EQ(force->arguments[ControlProtocol::argWrench + 2], -5.0);

	// disconnect must stop the program on the controller side.
	control.disconnect();
	EXPECT_TRUE(eventually([&] { return !simulator.programRunning(); }));
}

TEST_F(RtdeLoopback, ControlInterfaceReportsARobotThatCannotRunIt)
{
	// With remote control off the constructor throws runtime_error whose text mentions Remote
	// Control, and the program is not sent.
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
	// After a protective stop the program stops and moves are refused; reconnect fails until the
	// safety mode is set back to 1, the value the streaming test reads from a running simulator.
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

TEST_F(RtdeLoopback, AFloodOfTextMessagesAndOddPackagesTakesAFewLogLines)
{
	// Installed before the client so every line from the flood is caught.
	LogLines lines;
	RTDEReceiveInterface receive("127.0.0.1", {}, false, false, receiveOptions());
	ASSERT_TRUE(eventually([&] { return receive.robotState() != nullptr; }));
	// One text message and one package of type 0x5A are joined and injected 100 000 times.
	const Bytes text = encodePackage(
		static_cast<uint8_t>(PackageType::TextMessage), TextMessage{"joint 3 overcurrent", "controller", 1}.encode());
	const Bytes odd = encodePackage(0x5A, {0x00});
	const auto begin = std::chrono::steady_clock::now();
	// injectRtdeBytes returns a controller timestamp; once the client's timestamp passes it, every
	// injected byte has been read.
	const double sent = simulator.injectRtdeBytes(text + odd, 100000);
	ASSERT_TRUE(eventually([&] { return receive.getTimestamp() > sent; }, 120s));
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
	// The line count for the budget is taken before disconnect; the totals below are read after
	// it.
	const size_t whileFlooded = lines.count();
	EXPECT_TRUE(receive.isConnected());
	receive.disconnect();

	// Each of the two kinds: its first line, then at most one count a second.
	EXPECT_LE(static_cast<double>(whileFlooded), 2.0 * (1.0 + std::ceil(seconds))) << seconds << " s";
	// messagesCounted adds the counts inside summary lines to the plain lines, so each kind must
	// add up to every message sent.
	EXPECT_EQ(lines.messagesCounted("joint 3 overcurrent"), 100000u);
	EXPECT_EQ(lines.messagesCounted("unexpected type 90"), 100000u);
	std::cout << "100 000 text messages and 100 000 odd packages in " << seconds << " s: " << lines.count() << " log lines\n";
}

TEST_F(RtdeLoopback, PackagesThatCannotBeTheStateAreDroppedAndToldOnce)
{
	LogLines lines;
	// RtdeConnection is used directly so droppedPackages can be read.
	RtdeConnection connection("127.0.0.1", simulator.ports().rtde, RtdeConnection::Timeouts{});
	connection.connect();
	connection.setupOutputs({"timestamp", "actual_q"}, 500.0);
	connection.start();
	ASSERT_TRUE(eventually([&] { return connection.state() != nullptr; }));
	// A data package for recipe id 1 whose joint 2 carries the given value and the other joints 0.
	const auto package = [](double timestamp, double joint) {
		Bytes payload;
		ByteWriter writer(payload);
		writer.putUInt8(1);
		writer.putDouble(timestamp);
		for (int i = 0; i < 6; ++i)
			writer.putDouble(i == 2 ? joint : 0.0);
		return encodePackage(static_cast<uint8_t>(PackageType::DataPackage), payload);
	};
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	const double sent = simulator.injectRtdeBytes(
		package(1e6, nan) + package(1e6, inf) + package(nan, 0.0) + package(0.0, 0.0) + package(0.001, 0.0));
	ASSERT_TRUE(eventually([&] { return connection.state()->getTimestamp() > sent; }));
	const RobotState state(*connection.state());
	// Joint 2 still reads the simulator's pi/2, not any injected value.
	EXPECT_NEAR(state.getActual_q()[2], M_PI / 2, 1e-12);
	EXPECT_EQ(connection.droppedPackages(), 5u);
	// Before close each kind has produced only its first line; the rest are held back.
	EXPECT_EQ(lines.countContaining("is not a finite number"), 1u);
	EXPECT_EQ(lines.countContaining("the controller's clock went backwards"), 1u);
	EXPECT_TRUE(connection.isConnected());
	connection.close();
	// After close the held-back counts are in the log: 3 not finite and 2 backwards, one per
	// dropped package.
	EXPECT_EQ(lines.messagesCounted("is not a finite number"), 3u);
	EXPECT_EQ(lines.messagesCounted("the controller's clock went backwards"), 2u);
}

TEST_F(RtdeLoopback, ControlInterfaceUsesTheRegistersKeptForExternalClients)
{
	// A fieldbus holds registers 0 to 23: the control interface does not need them.
	simulator.setFieldbusEnabled(true);
	{
		RTDEControlInterface control("127.0.0.1", RTDEControlInterface::FLAGS_DEFAULT, 50002, controlOptions());
		// With the fieldbus holding registers 0 to 23 the control interface uses 24 upward.
		EXPECT_EQ(control.registerBase(), 24);
		JointVector target = simulator.jointPositions();
		target[0] += 0.1;
		// With false moveJ returns only once the move is done, so the arm is already at the
		// target.
		ASSERT_TRUE(control.moveJ({target.data(), target.data() + 6}, 1.0, 2.0, false));
		EXPECT_TRUE(simulator.jointPositions().isApprox(target, 1e-9));
	}
	// Another client holding one of the upper ones is named.
	RtdeConnection other("127.0.0.1", simulator.ports().rtde, RtdeConnection::Timeouts{});
	other.connect();
	// This client holds input_double_register_30, inside the control interface's range, so the
	// next connect must fail with the register's name followed by a space in the message.
	other.setupInputs({"input_double_register_30"}, {DataType::Double});
	try
	{
		RTDEControlInterface control("127.0.0.1", RTDEControlInterface::FLAGS_DEFAULT, 50002, controlOptions());
		FAIL() << "connected without the registers it needs";
	}
	catch (const ProtocolError& error)
	{
		EXPECT_NE(std::string(error.what()).find("input_double_register_30 "), std::string::npos) << error.what();
	}
	// Software older than the registers for external clients is refused by name.
	ControllerSimulator::Options old;
	// 5.2.0 must be refused by name before the program is sent.
	old.version = {5, 2, 0, 0};
	ControllerSimulator oldController(old);
	auto options = controlOptions();
	options.ports = oldController.ports();
	try
	{
		RTDEControlInterface control("127.0.0.1", RTDEControlInterface::FLAGS_DEFAULT, 50002, options);
		FAIL() << "connected to software without registers 24 to 47";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_NE(std::string(error.what()).find("runs software 5.2.0; the control interface needs"), std::string::npos)
			<< error.what();
	}
}

TEST_F(RtdeLoopback, OnlyTheDashboardsExactWordsLetTheControlProgramBeSent)
{
	struct Row
	{
		std::string what;
		ControllerVersion version;
		std::optional<std::string> reply;
		bool answers;
		std::string refusal;  // empty: the program runs
	};
	const ControllerVersion current{5, 11, 1, 0};
	// On current software only the exact text true lets the program run: upper case, a trailing
	// space, an error text and control characters are refused with the reply quoted, the escape
	// byte shown as ?; on 5.5.0 even TRUE lets it run.
	const Row rows[] = {
		{"true", current, std::nullopt, true, ""},
		{"false", current, std::string("false"), true, "is in Local control"},
		{"upper case", current, std::string("TRUE"), true, "answered 'TRUE' when asked"},
		{"a trailing space", current, std::string("true "), true, "answered 'true '"},
		{"an error reply", current, std::string("could not understand: 'is in remote control'"), true,
			"answered 'could not understand: 'is in remote control''"},
		{"control characters", current, std::string("tr\x1b[2Jue"), true, "answered 'tr?[2Jue'"},
		{"silence", current, std::nullopt, false, "Could not ask the dashboard server"},
		{"software before the query", {5, 5, 0, 0}, std::string("TRUE"), true, ""},
	};
	for (const Row& row : rows)
	{
		ControllerSimulator::Options simulated;
		simulated.version = row.version;
		// A separate simulator per row, so each row's version and reply start fresh.
		ControllerSimulator controller(simulated);
		controller.setRemoteControlReply(row.reply);
		controller.setDashboardAnswers(row.answers);
		auto options = controlOptions();
		options.ports = controller.ports();
		try
		{
			RTDEControlInterface control("127.0.0.1", RTDEControlInterface::FLAGS_DEFAULT, 50002, options);
			EXPECT_TRUE(row.refusal.empty()) << row.what << ": the program was sent";
			EXPECT_TRUE(control.isProgramRunning()) << row.what;
		}
		catch (const std::runtime_error& error)
		{
			// On a refusal the program must not be running and no command may have been executed.
			EXPECT_NE(std::string(error.what()).find(row.refusal), std::string::npos) << row.what << ": " << error.what();
			EXPECT_FALSE(row.refusal.empty()) << row.what << ": " << error.what();
			EXPECT_FALSE(controller.programRunning()) << row.what;
			EXPECT_TRUE(controller.executedCommands().empty()) << row.what;
		}
	}
}

TEST_F(RtdeLoopback, SimulatorStaysBoundedWhateverItsScriptPortIsSent)
{
	// 100 MB of statements it does not run, in lines of about 1 KiB.
	const std::string line = "movep(p[" + std::string(1000, '1') + "])\n";
	std::string megabyte;
	while (megabyte.size() < (1u << 20))
		megabyte += line;
	{
		TcpLink link;
		link.connect("127.0.0.1", simulator.ports().script, 2000ms);
		size_t mostHeld = 0;
		for (size_t written = 0; written < 100u * 1000 * 1000; written += megabyte.size())
		{
			link.write(megabyte, 60000ms);
			// scriptInputBytes is sampled after every write to find the most script text the
			// simulator held at once.
			mostHeld = std::max(mostHeld, simulator.scriptInputBytes());
		}
		// A textmsg line after the flood shows in the controller log once the simulator has read
		// everything before it.
		link.write("textmsg(\"the last line\")\n", 2000ms);
		ASSERT_TRUE(eventually(
			[&] {
				const auto log = simulator.controllerLog();
				return !log.empty() && log.back().find("the last line") != std::string::npos;
			},
			60s));
		// One unfinished line of at most 64 KiB, and the log's newest 1000 lines.
		EXPECT_LE(mostHeld, 64u * 1024 + 4096);
		std::cout << "100 MB of unsupported lines: at most " << mostHeld << " bytes of script text held\n";
		EXPECT_EQ(simulator.controllerLog().size(), 1000u);
	}

	// A def block that never ends is refused once it outgrows 256 KiB.
	{
		TcpLink link;
		link.connect("127.0.0.1", simulator.ports().script, 2000ms);
		// The def block grows past 1 MiB with no end, four times the 262 144-byte limit.
		std::string body = "def endless():\n";
		while (body.size() < (1u << 20))
			body += "  sync()\n";
		try
		{
			link.write(body, 60000ms);
		}
		catch (const std::runtime_error&)
		{
			// The simulator may close the connection before all of it is written.
		}
		EXPECT_TRUE(eventually(
			[&] {
				const auto log = simulator.controllerLog();
				return !log.empty() && log.back().find("a program longer than 262144 bytes without its end") != std::string::npos;
			},
			60s));
		// Once the block is refused, the simulator holds no script bytes from that connection.
		EXPECT_EQ(simulator.scriptInputBytes(), 0u);
	}

	// And it still runs the control program.
	RTDEControlInterface control("127.0.0.1", RTDEControlInterface::FLAGS_DEFAULT, 50002, controlOptions());
	EXPECT_TRUE(control.isProgramRunning());
}
