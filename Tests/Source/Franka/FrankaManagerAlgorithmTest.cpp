/*
 * Tests FrankaManagerAlgorithm against FakeFrankaWebInterface, a fake of the robot's web interface
 * that records every HTTP request it receives and can be set to reply or behave differently. The
 * fixture points the manager at the fake's address and captures log records during each test. Each
 * test then drives connect, disconnect or an action and checks three things: the captured lines of
 * the manager's category, the requests as an ordered "METHOD target" list, and the manager's own
 * state queries. Requests and log records are cleared between steps, so each check sees only what
 * the last step caused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Host/Core/Log.h"
#include "Source/Franka/FrankaManagerAlgorithm.h"
#include "Tests/Source/Franka/FakeFrankaWebInterface.h"
#include "Tests/TestSupport/ScopedSettingsDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Testing::FakeFrankaWebInterface;
using Kestrova::Testing::HttpReply;

namespace {

// The category the manager logs under; lines() keeps only records of it, so records of other
// categories never enter a comparison.
const char* const managerCategory = "FrankaManagerAlgorithm";

// Members are built in declaration order and destroyed in reverse. So the fake and the log capture
// exist before the manager and outlive it, which matters because destroying a connected manager
// still sends requests and logs.
class FrankaManagerAlgorithmTest : public ::testing::Test
{
protected:
	// Every connect in a test goes to the fake unless the test sets another address.
	FrankaManagerAlgorithmTest() { manager.robotIp.setValue(robot.address()); }

	std::vector<std::string> lines(int level) const { return log->texts(level, managerCategory); }
	/// The requests as "METHOD target", in order.
	std::vector<std::string> sent() const
	{
		// robot.requests() lists requests in arrival order since the last clearRequests(), so the
		// result shows both which requests went out and their order.
		std::vector<std::string> result;
		for (const auto& request : robot.requests())
			result.push_back(request.method + " " + request.target);
		return result;
	}

	Testing::ScopedSettingsDirectory settings;
	FakeFrankaWebInterface robot;
	// Records at Info, Warning and Error level are read back through lines(), so the capture
	// starts at Debug.
	Log::ScopedCapture log{Log::Debug};
	FrankaManagerAlgorithm manager{"admin", "franka123"};
};

TEST_F(FrankaManagerAlgorithmTest, ParametersAndPresetForTheControlStream)
{
	// Never pointed at the fake and never connected: it is only used to check parameters,
	// configuration and compute().
	FrankaManagerAlgorithm plain;
	std::vector<std::string> names;
	for (const ParameterBase* parameter : plain.parameters())
		names.push_back(parameter->name());
	// The exact order of parameters() is part of what is checked; adding or reordering a parameter
	// fails here.
	EXPECT_EQ(names, (std::vector<std::string>{"robotIp", "username", "password", "forceRequestingControl"}));
	EXPECT_FALSE(plain.robotIp.value().empty());
	EXPECT_TRUE(plain.username.value().empty());
	EXPECT_FALSE(plain.forceRequestingControl.value());
	// An empty DataList is accepted, so the manager needs no input data to be created.
	EXPECT_TRUE(FrankaManagerAlgorithm::createCompatible(DataList()));

	// The password can be set, but is never written out.
	Properties set;
	set.setParam("password", std::string("secret"));
	// configure() reads the password like any parameter; configuration() below still leaves it out
	// of what it writes.
	plain.configure(&set);
	EXPECT_EQ(plain.password.value(), "secret");
	Properties written;
	plain.configuration(&written);
	EXPECT_FALSE(written.hasParam("password"));
	EXPECT_TRUE(written.hasParam("robotIp"));
	EXPECT_EQ(plain.password.attribute("hidden"), "true");

	// compute() on a manager that never connected still reports Success.
	plain.compute();
	EXPECT_EQ(plain.status(), Algorithm::Success);

	// The preset is built from robotIp at the time of the call, so the value set here must show up
	// in its "ip".
	manager.robotIp.setValue("172.16.0.9");
	const Properties preset = manager.controlStreamPreset();
	int streamType = -1;
	std::string robotType, ip, label;
	EXPECT_TRUE(preset.param("streamType", streamType));
	EXPECT_EQ(streamType, 2);
	EXPECT_TRUE(preset.param("robotType", robotType));
	EXPECT_EQ(robotType, "Franka Emika Panda");
	// ASSERT rather than EXPECT, so a missing sub-properties block stops the test before the null
	// pointer is dereferenced.
	const Properties* stream = preset.subProperties("Stream Properties");
	ASSERT_NE(stream, nullptr);
	EXPECT_TRUE(stream->param("ip", ip));
	EXPECT_EQ(ip, "172.16.0.9");
	EXPECT_TRUE(stream->paramAttribute("ip", "label", label));
	EXPECT_EQ(label, "Robot IP address");
	// The preset carries no "start" parameter.
	EXPECT_FALSE(preset.hasParam("start"));
}

TEST_F(FrankaManagerAlgorithmTest, ConnectLogsInTakesControlAndIsThenConnected)
{
	EXPECT_FALSE(manager.isConnected());
	// The first connect logs in and requests control, which gives the two Info lines below.
	ASSERT_TRUE(manager.connect());
	EXPECT_TRUE(manager.isConnected());
	EXPECT_EQ(lines(Log::Info), (std::vector<std::string>{"Logged in, requesting control", "Requesting control succeeded"}));

	robot.clearRequests();
	// A second connect on a connected manager only checks the control token: no new login and no
	// new control request.
	EXPECT_TRUE(manager.connect());
	EXPECT_EQ(sent(), (std::vector<std::string>{"GET /admin/api/control-token"})) << "only the connection check";

	robot.clearRequests();
	log->clear();
	// Disconnect checks the token, then releases control, then logs out, in that order, and logs
	// one Info line before each of the last two steps.
	EXPECT_TRUE(manager.disconnect());
	EXPECT_EQ(lines(Log::Info), (std::vector<std::string>{"Releasing control", "Disconnecting"}));
	EXPECT_EQ(sent(),
		(std::vector<std::string>{"GET /admin/api/control-token", "DELETE /admin/api/control-token", "POST /admin/api/logout"}));
	EXPECT_FALSE(manager.isConnected());
	EXPECT_TRUE(manager.hasClient()) << "the client stays for the next connect";
}

TEST_F(FrankaManagerAlgorithmTest, ConnectRefusesMissingCredentialsAndUnsafeAddresses)
{
	// Each pair leaves exactly one credential empty; both must be refused before any client is
	// made.
	for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{{"", "pw"}, {"admin", ""}})
	{
		FrankaManagerAlgorithm incomplete(user, password);
		incomplete.robotIp.setValue(robot.address());
		EXPECT_FALSE(incomplete.connect());
		EXPECT_FALSE(incomplete.hasClient());
	}
	// One identical error per refused manager, so two in all.
	EXPECT_EQ(lines(Log::Error), std::vector<std::string>(2, "Username or password is empty, can't login"));

	log->clear();
	// A user-info prefix makes the address neither a host name nor an IP address, so it is refused
	// before any client exists.
	manager.robotIp.setValue("admin@" + robot.address());
	EXPECT_FALSE(manager.connect());
	EXPECT_FALSE(manager.hasClient());
	ASSERT_EQ(lines(Log::Error).size(), 1u);
	EXPECT_NE(lines(Log::Error)[0].find("is not a host name or IP address"), std::string::npos);
	// Zero handshakes shows the refusal came before any connection to the fake was opened.
	EXPECT_EQ(robot.server().handshakes(), 0);
}

TEST_F(FrankaManagerAlgorithmTest, FailedLoginNamesTheAddressAndAnEditedAddressGetsANewClient)
{
	// The fake answers the login with 401; the error line must include the address that was tried.
	robot.setReply("POST /admin/api/login", HttpReply{401, "{}"});
	EXPECT_FALSE(manager.connect());
	EXPECT_EQ(lines(Log::Error),
		std::vector<std::string>{
			"Login failed; check the credentials and that the robot is reachable at the given IP address " + robot.address()});
	// Restores the fake's default login reply, so a later login to this fake would succeed.
	robot.clearReply("POST /admin/api/login");

	// The user corrects the address: the session goes to the robot now named.
	FakeFrankaWebInterface other;
	manager.robotIp.setValue(other.address());
	EXPECT_TRUE(manager.connect());
	// One login at each fake: the edited address got a new client aimed at the second fake, and
	// the first fake saw no second login.
	EXPECT_EQ(other.requests("POST /admin/api/login").size(), 1u);
	EXPECT_EQ(robot.requests("POST /admin/api/login").size(), 1u);
}

TEST_F(FrankaManagerAlgorithmTest, AnotherSessionWithControlIsReported)
{
	// Without forcing, another session holding control makes connect fail with one warning.
	robot.setOtherSessionActive(true);
	EXPECT_FALSE(manager.connect());
	EXPECT_EQ(lines(Log::Warning), std::vector<std::string>{"Another session has control; you can try forcing the request"});

	log->clear();
	// A second manager, so the forced request is not mixed with the state left by the first
	// attempt.
	FrankaManagerAlgorithm forcing("admin", "franka123");
	forcing.robotIp.setValue(robot.address());
	forcing.forceRequestingControl.setValue(true);
	// A forced request is sent once, and connect still returns false until the request is
	// confirmed at the robot.
	EXPECT_FALSE(forcing.connect());
	EXPECT_EQ(lines(Log::Warning),
		std::vector<std::string>{"Overriding other session; you must press the circle button within 30 seconds"});
	EXPECT_EQ(robot.requests("POST /admin/api/control-token/request?force").size(), 1u);
	EXPECT_FALSE(forcing.isConnected());
	// Confirmed at the robot: connected without a further connect.
	robot.confirmAtRobot();
	// After the confirmation, isConnected() turns true without another connect.
	EXPECT_TRUE(forcing.isConnected());
}

TEST_F(FrankaManagerAlgorithmTest, ActionsAskTheStateFirstAndSendOnlyWhatIsNeeded)
{
	ASSERT_TRUE(manager.connect());
	// Each case prepares the fake's state, clears the request list, runs one action and compares
	// the requests sent by that action alone.
	struct Case
	{
		const char* name;
		std::function<void()> prepare;
		std::function<bool()> action;
		std::vector<std::string> requests;
	};
	// The cases build on one another. "activate when inactive" relies on the case before it having
	// left FCI inactive, and "deactivate when active" relies on that activation.
	const std::vector<Case> cases = {
		{"unlock when open", [&] { robot.setBrakesOpen(true); }, [&] { return manager.unlock(false); },
			{"GET /desk/api/system/status"}},
		{"unlock when closed", [&] { robot.setBrakesOpen(false); }, [&] { return manager.unlock(false); },
			{"GET /desk/api/system/status", "POST /desk/api/robot/open-brakes"}},
		{"lock", [] {}, [&] { return manager.lock(); }, {"POST /desk/api/robot/close-brakes"}},
		{"activate when active", [&] { robot.setFciActive(true); }, [&] { return manager.activateFci(); },
			{"GET /admin/api/control-token"}},
		{"deactivate when inactive", [&] { robot.setFciActive(false); }, [&] { return manager.deactivateFci(); },
			{"GET /admin/api/control-token"}},
		{"activate when inactive", [] {}, [&] { return manager.activateFci(); },
			{"GET /admin/api/control-token", "POST /admin/api/control-token/fci"}},
		{"deactivate when active", [] {}, [&] { return manager.deactivateFci(); },
			{"GET /admin/api/control-token", "DELETE /admin/api/control-token/fci"}},
		{"home gripper", [] {}, [&] { return manager.homeGripper(); }, {"POST /desk/api/gripper/homing"}},
	};
	for (const Case& c : cases)
	{
		c.prepare();
		// Cleared after prepare(), so setting up the fake's state never counts as sent.
		robot.clearRequests();
		EXPECT_TRUE(c.action()) << c.name;
		EXPECT_EQ(sent(), c.requests) << c.name;
	}
	// The gripper reads as homed after the homing case.
	EXPECT_TRUE(manager.isGripperHomed());

	robot.clearRequests();
	// Shutdown sends one request and leaves the manager disconnected.
	EXPECT_TRUE(manager.shutdown());
	EXPECT_EQ(sent(), std::vector<std::string>{"POST /admin/api/shutdown"});
	EXPECT_FALSE(manager.isConnected());
}

TEST_F(FrankaManagerAlgorithmTest, WithoutAConnectionNothingIsSentAndNothingBreaks)
{
	// With no connection, disconnect succeeds and logs nothing at all.
	EXPECT_TRUE(manager.disconnect());
	EXPECT_TRUE(log->records().empty());
	EXPECT_FALSE(manager.isConnected());
	EXPECT_FALSE(manager.isLocked());
	EXPECT_FALSE(manager.isFciActive());
	EXPECT_FALSE(manager.isGripperHomed());
	// Without a connection nothing is achieved, and each action says so.
	EXPECT_FALSE(manager.unlock(false));
	EXPECT_FALSE(manager.deactivateFci());
	EXPECT_FALSE(manager.lock());
	EXPECT_FALSE(manager.activateFci());
	EXPECT_FALSE(manager.shutdown());
	EXPECT_FALSE(manager.homeGripper());
	// One warning per refused action: six actions, six warnings.
	EXPECT_EQ(lines(Log::Warning).size(), 6u);
	EXPECT_TRUE(robot.requests().empty());
}

TEST_F(FrankaManagerAlgorithmTest, DestroyingTheManagerGivesTheRobotBack)
{
	{
		// Built in an inner scope, so it is destroyed at the closing brace while the fake is still
		// alive.
		FrankaManagerAlgorithm connected("admin", "franka123");
		connected.robotIp.setValue(robot.address());
		ASSERT_TRUE(connected.connect());
		// Cleared after connect, so only the requests sent during destruction are counted below.
		robot.clearRequests();
	}
	const auto requests = sent();
	// Counted rather than compared as a list, so only these two requests are checked, each exactly
	// once.
	EXPECT_EQ(std::count(requests.begin(), requests.end(), "DELETE /admin/api/control-token"), 1);
	EXPECT_EQ(std::count(requests.begin(), requests.end(), "POST /admin/api/logout"), 1);
}

/// When the robot's state cannot be read, unlocking and deactivating FCI report
/// that nothing was achieved, and send nothing.
TEST_F(FrankaManagerAlgorithmTest, UnlockAndDeactivateFailWhenTheStateCannotBeRead)
{
	ASSERT_TRUE(manager.connect());
	// FCI is made active first, so deactivateFci() fails because the read fails, not because there
	// is nothing to do.
	robot.setFciActive(true);
	struct Case
	{
		const char* name;
		std::string query;
		HttpReply reply;
		std::function<bool()> action;
		std::string message;
	};
	// Each target gets two kinds of failed read: an error status, and a 200 reply whose body
	// cannot be used, such as fciActive given as a string.
	const std::vector<Case> cases = {
		{"brakes: robot error", "GET /desk/api/system/status", HttpReply{500, "{}"}, [&] { return manager.unlock(false); },
			"Cannot unlock the brakes: the robot's brake state could not be read"},
		{"brakes: garbage", "GET /desk/api/system/status", HttpReply{200, "<html>"}, [&] { return manager.unlock(false); },
			"Cannot unlock the brakes: the robot's brake state could not be read"},
		{"FCI: robot error", "GET /admin/api/control-token", HttpReply{500, "{}"}, [&] { return manager.deactivateFci(); },
			"Cannot deactivate FCI: whether it is active could not be read"},
		{"FCI: garbage", "GET /admin/api/control-token", HttpReply{200, "{\"fciActive\":\"yes\"}"},
			[&] { return manager.deactivateFci(); }, "Cannot deactivate FCI: whether it is active could not be read"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The reply is overridden only for the state query and removed at the end of the case, so
		// the next case starts from the fake's default replies.
		robot.setReply(c.query, c.reply);
		robot.clearRequests();
		log->clear();
		EXPECT_FALSE(c.action());
		// Only the state query went out: no open-brakes or DELETE request followed the failed
		// read.
		EXPECT_EQ(sent(), std::vector<std::string>{c.query});
		ASSERT_EQ(lines(Log::Warning).size(), 1u);
		// rfind(message, 0) == 0 checks that the warning starts with the message and allows more
		// text after it.
		EXPECT_EQ(lines(Log::Warning)[0].rfind(c.message, 0), 0u) << lines(Log::Warning)[0];
		robot.clearReply(c.query);
	}
}

/// A robot that stops answering cannot hold the GUI thread that destroys the
/// manager: the token release and logout are given up after a moment.
TEST_F(FrankaManagerAlgorithmTest, DestroyingTheManagerOfASilentRobotTakesAMomentOnly)
{
	// Held in a unique_ptr, so the moment of destruction can be timed by reset().
	auto connected = std::make_unique<FrankaManagerAlgorithm>("admin", "franka123");
	connected->robotIp.setValue(robot.address());
	ASSERT_TRUE(connected->connect());
	// The third field makes the fake answer only after 60 s.
	const HttpReply silent{200, "{}", std::chrono::seconds(60)};
	// These are the three requests seen going out when a connected manager is disconnected or
	// destroyed; all of them are made slow.
	for (const char* request : {"GET /admin/api/control-token", "DELETE /admin/api/control-token", "POST /admin/api/logout"})
		robot.setReply(request, silent);
	robot.clearRequests();
	const auto start = std::chrono::steady_clock::now();
	connected.reset();
	const auto elapsed = std::chrono::steady_clock::now() - start;
	// The client gives itself 0.8 s; the rest is slack for a loaded machine. The
	// robot would have answered after 60 s.
	EXPECT_LT(elapsed, std::chrono::seconds(2));
	// The requests list is not empty, so the destructor still tried to release control before
	// giving up.
	EXPECT_FALSE(robot.requests().empty()) << "it did try to give the robot back";
}

TEST_F(FrankaManagerAlgorithmTest, PollingWhileTheUserActsIsSafe)
{
	// The panel polls from its own thread while buttons act on the GUI thread.
	std::atomic<bool> stop{false};
	// The polling thread stops after 200 rounds, or earlier once stop is set. It calls the state
	// queries only while connected, racing the main thread's connect, activate and disconnect.
	std::thread poll([&] {
		for (int i = 0; i < 200 && !stop; ++i)
		{
			if (manager.isConnected())
			{
				manager.isLocked();
				manager.isFciActive();
			}
		}
	});
	for (int round = 0; round < 3; ++round)
	{
		EXPECT_TRUE(manager.connect());
		EXPECT_TRUE(manager.activateFci());
		EXPECT_TRUE(manager.disconnect());
	}
	// The atomic flag lets the poller see the stop, and join() must come before the final check so
	// both threads are done with the manager.
	stop = true;
	poll.join();
	EXPECT_FALSE(manager.isConnected());
}

}  // namespace
