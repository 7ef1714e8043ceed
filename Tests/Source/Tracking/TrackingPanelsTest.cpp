/*
 * Qt widget tests for the socket-testing panel and the teleoperation panel. One QApplication per
 * process, made on first use, runs the main-thread dispatcher, so work the panels hand to the main
 * thread runs when the test pumps events. A LoopbackServer is the TCP peer for the socket panel.
 * ClickableSocketPanel only makes onCompute public, so a test can trigger a compute as the panel's
 * button would.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <thread>

#include "Host/Core/Log.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Render/GlPoseGraph.h"
#include "Source/Panels/GenericSocketTestingController.h"
#include "Source/Panels/TeleroboticsController.h"
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"
#include "Source/Tracking/GenericSocketTestingAlgorithm.h"
#include "Tests/Source/Teleoperation/TeleoperationFixtures.h"
#include "Tests/Source/Tracking/LoopbackServer.h"

namespace Kestrova {
namespace Robotics {
namespace {

QApplication& application()
{
	// QApplication keeps references to argc and argv, so they are statics that outlive it.
	static int argc = 1;
	static char name[] = "TrackingPanelsTests";
	static char* argv[] = {name, nullptr};
	// The lambda runs once, so the application and the dispatcher are made once, however many
	// tests call this.
	static QApplication* app = [] {
		auto* made = new QApplication(argc, argv);
		// Work handed to the main thread runs in this application's event loop, as in the application.
		QtHelpers::installQtMainThreadDispatcher();
		return made;
	}();
	return *app;
}

class ClickableSocketPanel : public GenericSocketTestingController
{
public:
	using GenericSocketTestingController::GenericSocketTestingController;
	using GenericSocketTestingController::onCompute;
};

TEST(TrackingPanels, SocketTesterEnablesSendingOnceConnectedAndShowsTheLastAnswer)
{
	application();
	// A default algorithm is given no address, so its compute fails and sending stays disabled.
	GenericSocketTestingAlgorithm failing;
	ClickableSocketPanel failed(&failing);
	failed.init();
	ASSERT_NE(failed.sendButton(), nullptr);
	EXPECT_EQ(failed.sendButton()->text(), "Send Command");
	EXPECT_FALSE(failed.receivedEdit()->isEnabled());
	failed.onCompute();
	EXPECT_EQ(failing.status(), Algorithm::Error);
	EXPECT_FALSE(failed.sendButton()->isEnabled());

	Testing::LoopbackServer server;
	GenericSocketTestingAlgorithm algorithm;
	algorithm.ip.setValue("127.0.0.1");
	algorithm.port.setValue(server.port());
	// The separator is typed as the two characters backslash and n; the panel shows "last" from
	// "first\nlast\n", so it splits the reply at newlines.
	algorithm.receiveSeparatorSequence.setValue("\\n");
	ClickableSocketPanel panel(&algorithm);
	panel.init();
	panel.onCompute();
	ASSERT_TRUE(panel.sendButton()->isEnabled());
	ASSERT_TRUE(server.waitForClient());
	panel.commandEdit()->setText("HELLO");
	panel.sendButton()->click();
	EXPECT_EQ(server.waitForBytes(5), "HELLO");
	server.send("first\nlast\n");
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	// The answer reaches the edit through the main-thread event loop, so the loop pumps events
	// until it shows up or 5 s pass.
	while (panel.receivedEdit()->text() != "last" && std::chrono::steady_clock::now() < deadline)
	{
		QCoreApplication::processEvents();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(panel.receivedEdit()->text(), "last");
	EXPECT_EQ(panel.commandEdit()->text(), "HELLO");
}

TEST(TrackingPanels, ASocketTesterWhoseConnectionFailedConnectsOnTheNextCompute)
{
	application();
	Log::ScopedCapture log;
	uint16_t closedPort = 0;
	{
		Testing::LoopbackServer gone;
		// The server is destroyed at the end of this block, so nothing listens on its port any
		// more and the first connection fails.
		closedPort = gone.port();
	}
	GenericSocketTestingAlgorithm algorithm;
	ClickableSocketPanel panel(&algorithm);
	panel.init();
	auto* ip = qobject_cast<QLineEdit*>(panel.editor("IP"));
	auto* port = qobject_cast<QLineEdit*>(panel.editor("Port"));
	ASSERT_TRUE(ip && port);
	// Values are typed into the panel's editors rather than set on the algorithm, so compute must
	// take them from the editors.
	ip->setText("127.0.0.1");
	port->setText(QString::number(closedPort));
	panel.onCompute();
	EXPECT_EQ(algorithm.status(), Algorithm::Error);
	EXPECT_FALSE(panel.sendButton()->isEnabled());

	Testing::LoopbackServer server;
	port->setText(QString::number(server.port()));
	panel.onCompute();
	EXPECT_EQ(algorithm.status(), Algorithm::Success) << "the second compute tries again, with the port now given";
	EXPECT_TRUE(panel.sendButton()->isEnabled());
	EXPECT_TRUE(server.waitForClient());
	// Both computes, the failed one included, log "Waiting done".
	EXPECT_EQ(log->countContaining("Waiting done"), 2u);
}

TEST(TrackingPanels, TeleoperationPanelShowsOnlyTheLatestTarget)
{
	application();
	Testing::ManualMaster master;
	TeleroboticsAlgorithm algorithm(&master, nullptr);
	{
		TeleroboticsController panel(&algorithm);
		// Published before init, when no panel is connected yet.
		master.publish(Eigen::Matrix4d::Identity());  // before init: ignored
		panel.init();
		EXPECT_EQ(panel.computeButton()->text(), "Start");
		ASSERT_NE(panel.poseGraph(), nullptr);
		algorithm.signalTargetPose.emitSignal(Testing::translation(1, 2, 3));
		// Two targets 15 ms apart; the graph then holds only the second.
		std::this_thread::sleep_for(std::chrono::milliseconds(15));
		algorithm.signalTargetPose.emitSignal(Testing::translation(4, 5, 6));
		const auto poses = panel.poseGraph()->poses();
		ASSERT_EQ(poses.size(), 1u);
		EXPECT_EQ(poses[0], Testing::translation(4, 5, 6));
	}
	// The panel is gone: later targets reach nothing.
	algorithm.signalTargetPose.emitSignal(Testing::translation(7, 8, 9));
	// Destroying the panel dropped its connection to the target signal.
	EXPECT_EQ(algorithm.signalTargetPose.connectionCount(), 0u);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
