/*
 * Tests the keyboard and mouse input path. KeyboardEventsReceiver and MouseEventsReceiver act as
 * Qt event filters that turn events into signals; KeyboardTrackingStream handles key bindings,
 * configuration, and motion that a TeleroboticsAlgorithm passes on to a fake Franka stream. SetUp
 * makes sure a Qt application and the main-thread dispatcher exist before each test. TearDown
 * clears any clock set through DateTime::setClock, so the fake clock does not reach later tests.
 * Target counts the key and wheel events that get past a filter, which shows which events a
 * receiver consumed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Host/Core/DateTime.h"
#include "Host/Core/Log.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"
#include "Source/Tracking/Keyboard/KeyboardEventsReceiver.h"
#include "Source/Tracking/Keyboard/KeyboardTrackingStream.h"
#include "Source/Tracking/Keyboard/MouseEventsReceiver.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/TestSupport/QtApplication.h"

namespace Kestrova {
namespace Robotics {
namespace {

// The value the receivers see as the current time once fakeClock is installed.
std::atomic<uint64_t> fakeNow{0};
uint64_t fakeClock()
{
	return fakeNow.load();
}

/// The stream hands its event filter to the main thread: this application's
/// event loop, as in the application. A QApplication, since the test links the
/// host's widgets, with which QTest takes the application for one.
void setUpApplication()
{
	Kestrova::Testing::qtApplication();
	QtHelpers::installQtMainThreadDispatcher();
}

/// Counts the events that reach it.
class Target : public QObject
{
public:
	// Only key presses, releases and wheel events are counted; every event still goes on to
	// QObject::event.
	bool event(QEvent* event) override
	{
		if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease || event->type() == QEvent::Wheel)
			++reached;
		return QObject::event(event);
	}
	int reached = 0;
};

// Runs the event loop for a wall-clock duration, so queued events and timers run while the test
// waits.
void processFor(std::chrono::milliseconds duration)
{
	const auto end = std::chrono::steady_clock::now() + duration;
	while (std::chrono::steady_clock::now() < end)
	{
		QCoreApplication::processEvents();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

class KeyboardInput : public ::testing::Test
{
protected:
	void SetUp() override { setUpApplication(); }
	void TearDown() override { DateTime::setClock(nullptr); }
};

TEST_F(KeyboardInput, OneReportPerEventTypeAndInterval)
{
	DateTime::setClock(&fakeClock);
	// The receiver blocks propagation of the events it reports and allows one report per event
	// type every 100 ms.
	KeyboardEventsReceiver receiver(nullptr, true, 100);
	Target target;
	target.installEventFilter(&receiver);
	std::vector<std::pair<char, int>> reports;
	receiver.keyPressed.connect([&](int key) { reports.push_back({'p', key}); });
	receiver.keyReleased.connect([&](int key) { reports.push_back({'r', key}); });

	// fakeNow is set before the event is sent, so the receiver reads that time.
	auto send = [&](QEvent::Type type, int key, uint64_t at, bool autoRepeat = false) {
		fakeNow = at;
		QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
		QCoreApplication::sendEvent(&target, &event);
	};
	fakeNow = 10000;
	send(QEvent::KeyPress, Qt::Key_A, 10000);
	send(QEvent::KeyPress, Qt::Key_A, 10030, true);  // auto-repeat: never reported
	// B's press at 10050 is 50 ms after A's at 10000, so it is dropped; B's release at 10130 is 10
	// ms after A's release, so it is dropped too.
	send(QEvent::KeyPress, Qt::Key_B, 10050);  // same type within 100 ms
	send(QEvent::KeyRelease, Qt::Key_A, 10120);
	send(QEvent::KeyRelease, Qt::Key_B, 10130);
	// 5000 lies before the last report, and this earlier time does not suppress the press.
	send(QEvent::KeyPress, Qt::Key_C, 5000);  // clock stepped back: reported
	EXPECT_EQ(reports, (std::vector<std::pair<char, int>>{{'p', Qt::Key_A}, {'r', Qt::Key_A}, {'p', Qt::Key_C}}));
	// The three that reach the target are the auto-repeat, B's press and B's release; the three
	// reported ones are consumed.
	EXPECT_EQ(target.reached, 3) << "reported events are consumed while blocking; the others go on";

	receiver.blockEventPropagation(false);
	send(QEvent::KeyRelease, Qt::Key_C, 20000);
	// With blocking off, a reported release reaches the target as well.
	EXPECT_EQ(target.reached, 4);
}

TEST_F(KeyboardInput, MouseWheelStepsAndTimerIntervals)
{
	// The interval is 1000 / rate in whole milliseconds: 30 gives 33, 60 gives 16, 2000 gives 0.
	EXPECT_EQ(MouseEventsReceiver::timerInterval(30), 33);
	EXPECT_EQ(MouseEventsReceiver::timerInterval(60), 16);
	EXPECT_EQ(MouseEventsReceiver::timerInterval(1000), 1);
	EXPECT_EQ(MouseEventsReceiver::timerInterval(2000), 0);

	MouseEventsReceiver receiver(nullptr, 30, true, 100);
	EXPECT_EQ(receiver.frameRate(), 30);
	Target target;
	target.installEventFilter(&receiver);
	std::vector<Eigen::Vector2d> steps;
	receiver.wheelMoved.connect([&](Eigen::Vector2d step) { steps.push_back(step); });
	// A delta of 0 yields no step; 120 and -240 give unit steps by sign alone, with both
	// components equal.
	for (int delta : {120, 0, -240})
	{
		QWheelEvent wheel(
			QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
		QCoreApplication::sendEvent(&target, &wheel);
	}
	ASSERT_EQ(steps.size(), 2u);
	EXPECT_EQ(steps[0], Eigen::Vector2d(1, 1));
	EXPECT_EQ(steps[1], Eigen::Vector2d(-1, -1));
	EXPECT_EQ(target.reached, 0) << "every wheel event returns the blocking flag";

	std::vector<Eigen::Vector2i> positions;
	receiver.mousePosition.connect([&](Eigen::Vector2i p) { positions.push_back(p); });
	receiver.trackMousePosition();
	ASSERT_EQ(positions.size(), 1u);
	// The reported y is the negated cursor y.
	EXPECT_EQ(positions[0].y(), -QCursor::pos().y());
}

/// Exposes the bindings to a test without running the worker.
Properties bindings(const std::vector<std::pair<std::string, std::string>>& entries)
{
	Properties p;
	for (const auto& [action, keys] : entries)
		p.setParam(action, keys);
	return p;
}

TEST_F(KeyboardInput, BindingsAreChordsAndReadBackUnchanged)
{
	Log::ScopedCapture log(Log::Debug);
	KeyboardTrackingStream stream("Keyboard Tracking Stream");
	// The stream reports an empty uuid and a single device with an empty id, starting at identity.
	EXPECT_EQ(stream.uuid(), "");
	ASSERT_EQ(stream.devices().size(), 1u);
	EXPECT_EQ(stream.devices()[0].id.id(), "");
	EXPECT_TRUE(stream.devices()[0].matrix.isIdentity());

	// "W, S" is a chord of W and S held together; "Ctrl+W" is one key with a modifier.
	Properties p = bindings({{KeyboardTrackingStream::T_XPlus, "W"}, {KeyboardTrackingStream::T_XMinus, "W, S"},
		{KeyboardTrackingStream::T_YPlus, "Ctrl+W"}, {KeyboardTrackingStream::T_YMinus, ""}});
	stream.configure(&p);
	// The eight actions not named cannot be parsed; the present but empty one clears silently.
	EXPECT_EQ(log->countContaining("Failed to parse key combination: "), 8u);

	ASSERT_TRUE(stream.open());
	auto press = [&](int key, bool held) {
		(held ? stream.receiver()->keyPressed : stream.receiver()->keyReleased).emitSignal(key);
	};
	press(Qt::Key_W, true);
	EXPECT_TRUE(stream.isActive({Qt::Key_W}));
	EXPECT_FALSE(stream.isActive({Qt::Key_W, Qt::Key_S}));
	// The receiver reports bare key codes, so a binding with Ctrl never matches a bare W.
	EXPECT_FALSE(stream.isActive({int(Qt::CTRL | Qt::Key_W)})) << "the receiver reports bare keys";
	press(Qt::Key_S, true);
	EXPECT_TRUE(stream.isActive({Qt::Key_W, Qt::Key_S}));
	// An empty chord is never active.
	EXPECT_FALSE(stream.isActive({}));
	press(Qt::Key_W, false);
	EXPECT_FALSE(stream.isActive({Qt::Key_W, Qt::Key_S}));

	Properties written;
	stream.configuration(&written);
	std::string text;
	ASSERT_TRUE(written.param(KeyboardTrackingStream::T_XMinus, text));
	EXPECT_EQ(text, "W, S");
	written.param(KeyboardTrackingStream::T_YPlus, text);
	EXPECT_EQ(text, "Ctrl+W");
	KeyboardTrackingStream reread("again");
	reread.configure(&written);
	Properties rewritten;
	reread.configuration(&rewritten);
	// A second round trip writes the same properties, so parsing and writing are stable.
	EXPECT_EQ(rewritten, written);
}

TEST_F(KeyboardInput, ANewStreamHasADefaultLayoutThatConfigurationsWithoutKeysKeep)
{
	Log::ScopedCapture log(Log::Debug);
	KeyboardTrackingStream stream("Keyboard Tracking Stream");
	Properties speedsOnly;
	speedsOnly.setParam("translationalSpeed", 20.0);
	// Neither configuration has key entries, so the default bindings stay and no parse failure is
	// logged.
	stream.configure(&speedsOnly);
	Properties nothing;
	stream.configure(&nothing);
	EXPECT_EQ(log->countContaining("Failed to parse key combination"), 0u);
	EXPECT_EQ(stream.translationalSpeed.value(), 20.0);

	Properties written;
	stream.configuration(&written);
	// Every default action must show up in the written configuration with its default text.
	const Properties defaults = KeyboardTrackingStream::defaultBindings();
	for (const std::string& action : defaults.paramNames())
	{
		std::string expected, shown;
		defaults.param(action, expected);
		EXPECT_TRUE(written.param(action, shown)) << action;
		EXPECT_EQ(shown, expected) << action;
	}
	ASSERT_TRUE(stream.open());
	stream.receiver()->keyPressed.emitSignal(Qt::Key_W);
	EXPECT_TRUE(stream.isActive({Qt::Key_W}));
	stream.close();
}

TEST_F(KeyboardInput, AHeldKeyMovesTheRobotThroughTeleoperation)
{
	Testing::registerPathHandlersOnce();
	FakeFrankaControlStream slave;
	ASSERT_TRUE(slave.init());
	ASSERT_TRUE(slave.open() && slave.start());

	KeyboardTrackingStream keyboard("Keyboard Tracking Stream");
	Properties p = bindings({{KeyboardTrackingStream::T_XPlus, "W"}});
	keyboard.configure(&p);
	TeleroboticsAlgorithm teleoperation(&keyboard, &slave);
	teleoperation.compute();
	ASSERT_EQ(teleoperation.status(), Algorithm::Success);
	teleoperation.enabled.setValue(true);
	const auto flange = [&] { return *slave.robotInstance()->forwardKinematics(slave.jointPositions())->base_T_flange; };
	const Eigen::Isometry3d start = flange();

	// The window is shown and events are processed for 50 ms, so the stream's filter is in place
	// on the main thread before the key press.
	ASSERT_TRUE(keyboard.open() && keyboard.start());
	QWindow window;
	window.show();
	processFor(std::chrono::milliseconds(50));
	QTest::keyPress(&window, Qt::Key_W);
	processFor(std::chrono::milliseconds(1000));
	QTest::keyRelease(&window, Qt::Key_W);
	processFor(std::chrono::milliseconds(50));
	// 0.1 mm every 10 ms while the key is held: about 10 mm in a second. How many
	// polls fit depends on the machine's load, so the count is only bounded; the
	// steps themselves must be whole.
	const double moved = keyboard.devices().at(0).matrix(0, 3);
	EXPECT_GT(moved, 2.0);
	EXPECT_LT(moved, 11.5);
	EXPECT_NEAR(moved / 0.1, std::round(moved / 0.1), 1e-6) << "whole steps of 0.1 mm";
	EXPECT_NEAR(keyboard.devices().at(0).matrix(1, 3), 0.0, 1e-12);
	ASSERT_TRUE(keyboard.stop());

	// The slave's flange follows by the same step along its base X.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// The flange is polled until it lies within 0.05 of start moved by the stream's distance along
	// X, or 10 s pass.
	while ((flange().translation() - start.translation() - Eigen::Vector3d(moved, 0, 0)).norm() > 0.05 &&
		std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_LT((flange().translation() - start.translation() - Eigen::Vector3d(moved, 0, 0)).norm(), 0.05);
	slave.stopMotion();
}

TEST_F(KeyboardInput, AConfigurationWhileRunningWaitsForTheNextStart)
{
	Log::ScopedCapture log(Log::Debug);
	KeyboardTrackingStream keyboard("k");
	Properties first = bindings({{KeyboardTrackingStream::T_ZPlus, "Z"}});
	keyboard.configure(&first);
	ASSERT_TRUE(keyboard.open() && keyboard.start());
	Properties second = bindings({{KeyboardTrackingStream::T_ZPlus, "Q"}, {"translationalSpeed", "20"}});
	// Configuring while running is refused for the bindings and logged, while the speed applies at
	// once.
	keyboard.configure(&second);
	EXPECT_TRUE(log->contains(Log::Error, "KeyboardTrackingStream",
		"Trying to configure stream while the stream is running. Restart the stream to apply the new configuration"));
	EXPECT_EQ(keyboard.translationalSpeed.value(), 20.0) << "speeds apply at once";
	Properties now;
	keyboard.configuration(&now);
	std::string text;
	now.param(KeyboardTrackingStream::T_ZPlus, text);
	// The running stream still reports the old binding.
	EXPECT_EQ(text, "Z");
	// A restart applies the binding held back above.
	ASSERT_TRUE(keyboard.stop() && keyboard.start());
	keyboard.configuration(&now);
	now.param(KeyboardTrackingStream::T_ZPlus, text);
	EXPECT_EQ(text, "Q");
	keyboard.stop();
	// Pending events are processed before the stream is destroyed.
	processFor(std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
