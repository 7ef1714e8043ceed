/*
 * Tests the UR custom control widget over a simulated UR5e stream. The widget holds one input form
 * per tool analog input and, given a 3D view, adds one scalar-bar overlay with one bar per input.
 * The tests expect user edits to be written into the stream and published, and only UR states that
 * pass the 10 ms throttle to refresh the forms. The factory must make the widget only for
 * simulated UR streams, destroying it must remove its overlay, and in the manage panel it must sit
 * in a titled group box. simulatedUR, bar and passThrottle are the shared helpers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSlider>

#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Gui/MainWindow.h"
#include "Host/Render/GlScalarBarOverlay.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Render/InteractiveOverlay.h"
#include "Source/FrontEnd/ManageRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Panels/ManageRobotStreamController.h"
#include "Source/Panels/UniversalRobots/ToolAnalogInputWidget.h"
#include "Source/Panels/UniversalRobots/URCustomControlWidget.h"
#include "Source/Panels/UniversalRobots/URRobotStreamWidget.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotStateStreamData.h"
#include "Source/UniversalRobots/FakeURControlStream.h"
#include "Tests/Source/Panels/StreamPanelFixtures.h"
#include "Tests/Source/Runtime/InertRobotStream.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Robotics::Testing::simulatedStream;
using Type = URRobotState::AnalogIoState::Type;
using Field = URRobotStreamWidget::Field;

namespace {

const char* const urRobotType = "Universal Robots UR5e";

/// A UR stream of another kind than the simulated one.
class URStateOnly : public Robotics::Testing::InertRobotStream
{
public:
	URStateOnly()
		: InertRobotStream(urRobotType, RobotStreamType::State, "UR state")
	{}
	~URStateOnly() override { close(); }
};

// The stream moves to the typed pointer only when the cast succeeds. Otherwise stream still owns
// it and deletes it on return, and the null result is what each test asserts against.
std::unique_ptr<FakeURControlStream> simulatedUR()
{
	std::unique_ptr<RobotStateStream> stream = simulatedStream(urRobotType);
	auto* ur = dynamic_cast<FakeURControlStream*>(stream.get());
	if (ur)
		stream.release();
	return std::unique_ptr<FakeURControlStream>(ur);
}

const GlScalarBarOverlay::Bar& bar(const URRobotStreamWidget& widget, int index)
{
	// The cast to a reference throws std::bad_cast if the overlay is not a scalar-bar overlay;
	// bars are indexed by the Field's integer value.
	return dynamic_cast<const GlScalarBarOverlay&>(*widget.overlay()->overlay()).bar(index);
}

/// Lets the next state through the widgets' shared 10 ms throttle.
void passThrottle()
{
	// The throttle first draws exactly 10 ms after its last accepted time, so 11 ms leaves a 1 ms
	// margin.
	std::this_thread::sleep_for(std::chrono::milliseconds(11));
}

using URRobotStreamWidgetTest = Robotics::Testing::StreamPanelTest;

}  // namespace

TEST_F(URRobotStreamWidgetTest, ShowsTheStreamsInputsAsFormsAndBars)
{
	std::unique_ptr<FakeURControlStream> stream = simulatedUR();
	ASSERT_NE(stream, nullptr);
	ImageView3D view;
	URRobotStreamWidget widget(stream.get(), &view);
	// Constructing the widget with a view adds exactly one overlay to that view.
	ASSERT_EQ(view.overlays().size(), 1u);
	ASSERT_NE(widget.overlay(), nullptr);
	// A fresh simulated UR stream reports both inputs as current at 4 mA, and each bar spans 4 to
	// 20 with the field name plus " (mA)" as its label.
	for (Field field : {Field::ToolAnalogInput0, Field::ToolAnalogInput1})
	{
		ToolAnalogInputWidget* input = widget.inputWidget(field);
		ASSERT_NE(input, nullptr);
		EXPECT_EQ(input->findChild<QComboBox*>("comboBox_type")->currentText(), "Current (mA)");
		EXPECT_DOUBLE_EQ(input->findChild<QDoubleSpinBox*>("doubleSpinBox_value")->value(), 4.0);
		const GlScalarBarOverlay::Bar& shown = bar(widget, static_cast<int>(field));
		EXPECT_EQ(shown.label, URRobotStreamWidget::fields.at(field) + " (mA)");
		EXPECT_DOUBLE_EQ(shown.value, 4.0);
		EXPECT_EQ(shown.range, Eigen::Vector2d(4.0, 20.0));
		EXPECT_TRUE(shown.visible);
	}
}

TEST_F(URRobotStreamWidgetTest, EditsAreWrittenIntoTheStreamAndPublishedAtOnce)
{
	std::unique_ptr<FakeURControlStream> stream = simulatedUR();
	ASSERT_NE(stream, nullptr);
	ImageView3D view;
	URRobotStreamWidget widget(stream.get(), &view);
	std::atomic<int> published{0};
	auto connection = stream->signalOutput.connect([&](std::shared_ptr<const StreamData>) { ++published; });

	// Switching input 1 to voltage publishes one state at once, sets that input's value to 0 and
	// leaves input 0 as current.
	widget.inputWidget(Field::ToolAnalogInput1)->findChild<QComboBox*>("comboBox_type")->setCurrentIndex(0);
	EXPECT_EQ(published.load(), 1);
	auto entries = stream->toolAnalogInputs();
	EXPECT_EQ(entries[1].type, Type::Voltage);
	EXPECT_DOUBLE_EQ(entries[1].value, 0.0);
	EXPECT_EQ(entries[0].type, Type::Current);

	// Waiting here keeps the second edit from falling inside the throttle window that the first
	// publication opened.
	passThrottle();
	widget.inputWidget(Field::ToolAnalogInput0)->findChild<QSlider*>("horizontalSlider_value")->setValue(1234);
	EXPECT_EQ(published.load(), 2);
	entries = stream->toolAnalogInputs();
	EXPECT_EQ(entries[0].type, Type::Current);
	EXPECT_DOUBLE_EQ(entries[0].value, 12.34);
	EXPECT_EQ(entries[1].type, Type::Voltage) << "the other input is untouched";
	// The bars are refreshed by queued GUI work, so events must run before the bars are read.
	processEvents();
	EXPECT_EQ(bar(widget, 1).label, "Tool Analog Input 1 (V)");
	EXPECT_DOUBLE_EQ(bar(widget, 1).value, 0.0);
	EXPECT_EQ(bar(widget, 1).range, Eigen::Vector2d(0.0, 10.0));
	EXPECT_DOUBLE_EQ(bar(widget, 0).value, 12.34);
	connection->disconnect();
}

TEST_F(URRobotStreamWidgetTest, OnlyUrStatesPastTheThrottleRefreshTheWidget)
{
	std::unique_ptr<FakeURControlStream> stream = simulatedUR();
	ASSERT_NE(stream, nullptr);
	// Without a view, no overlay is created.
	URRobotStreamWidget widget(stream.get(), nullptr);
	EXPECT_EQ(widget.overlay(), nullptr) << "no view, no bars";
	QDoubleSpinBox* shown = widget.inputWidget(Field::ToolAnalogInput0)->findChild<QDoubleSpinBox*>("doubleSpinBox_value");

	const RobotState plain(stream->robotInstance());
	// The UR state is built from the plain state, so both carry the same robot instance.
	const URRobotState urState(plain);
	struct Row
	{
		const char* name;
		std::shared_ptr<const StreamData> data;
		bool refreshed;
	};
	const Row rows[] = {
		{"other stream data", std::make_shared<StreamData>(stream.get()), false},
		{"a plain robot state", std::make_shared<RobotStateStreamData>(stream.get(), std::make_shared<RobotState>(plain)), false},
		{"a UR state", std::make_shared<RobotStateStreamData>(stream.get(), std::make_shared<URRobotState>(urState)), true},
	};
	// The value rises by one each round (6, 7, 8), so a refreshed spin box shows a number it has
	// not shown before.
	double value = 5.0;
	for (const Row& row : rows)
	{
		SCOPED_TRACE(row.name);
		value += 1.0;
		// The stream's value changes first; the form shows it only if the data handed over is a UR
		// state and passes the throttle.
		stream->setToolAnalogInputValue(0, value);
		passThrottle();
		widget.onStreamData(*row.data);
		processEvents();
		EXPECT_EQ(shown->value() == value, row.refreshed);
		// Within 10 ms of an accepted update nothing refreshes.
		stream->setToolAnalogInputValue(0, value + 0.5);
		// The UR state is passed again with no wait, and the half step must not reach the spin
		// box.
		widget.onStreamData(*rows[2].data);
		processEvents();
		EXPECT_NE(shown->value(), value + 0.5);
	}
}

TEST_F(URRobotStreamWidgetTest, IsOnlyMadeForSimulatedUrStreams)
{
	std::unique_ptr<FakeURControlStream> simulated = simulatedUR();
	ASSERT_NE(simulated, nullptr);
	// The widget comes through RobotFactory, and the unique_ptr deletes it at scope end.
	std::unique_ptr<QWidget> made(RobotFactory::instance().createCustomControlWidget(*simulated, nullptr));
	EXPECT_NE(dynamic_cast<URRobotStreamWidget*>(made.get()), nullptr) << "through the blueprint the plug-in registered";

	URStateOnly state;
	// A UR stream of type State and a simulated Panda stream both get no widget.
	EXPECT_EQ(createURCustomControlWidget(state, nullptr), nullptr);
	std::unique_ptr<RobotStateStream> panda = simulatedStream("Franka Emika Panda");
	EXPECT_EQ(createURCustomControlWidget(*panda, nullptr), nullptr);

	// Given a null stream, the widget builds no layout and no input forms.
	URRobotStreamWidget empty(nullptr, nullptr);
	EXPECT_EQ(empty.layout(), nullptr);
	EXPECT_EQ(empty.inputWidget(Field::ToolAnalogInput0), nullptr);
}

TEST_F(URRobotStreamWidgetTest, DestroyedWhileTheStreamRunsItTakesItsBarsAlong)
{
	std::unique_ptr<FakeURControlStream> stream = simulatedUR();
	ASSERT_NE(stream, nullptr);
	ImageView3D view;
	// get blocks until the asynchronous start has finished and yields whether it succeeded.
	ASSERT_TRUE(stream->startAsync().get());
	// Each round builds and destroys the widget while the stream is running; the view's overlay
	// list must go from one entry to none every time.
	for (int round = 0; round < 5; ++round)
	{
		auto widget = std::make_unique<URRobotStreamWidget>(stream.get(), &view);
		EXPECT_EQ(view.overlays().size(), 1u);
		// 15 ms gives the running stream time to deliver data past the 10 ms throttle before the
		// widget is destroyed.
		processEvents(15);
		widget.reset();
		EXPECT_TRUE(view.overlays().empty());
		processEvents(5);
	}
	stream->stop();
}

TEST_F(URRobotStreamWidgetTest, InTheManagePanelItsEditsReachTheStreamAndTheBarsOfTheView)
{
	// owned keeps the stream alive, and the algorithm is given only the raw pointer.
	std::unique_ptr<RobotStateStream> owned = simulatedStream(urRobotType);
	auto* stream = dynamic_cast<FakeURControlStream*>(owned.get());
	ASSERT_NE(stream, nullptr);
	MainWindow window;
	window.resize(1280, 800);
	// Opening the manage algorithm builds its panel, which must embed the UR widget in a group box
	// titled after the stream and put the widget's overlay into the display's first 3D view.
	ASSERT_TRUE(window.openAlgorithm(new ManageRobotStreamAlgorithm(stream)));
	auto* widget = window.findChild<URRobotStreamWidget*>();
	ASSERT_NE(widget, nullptr);
	auto* box = qobject_cast<QGroupBox*>(widget->parentWidget());
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(box->title(), "Fake UR Robot Control Stream Controls");
	ImageView3D* view = window.display()->view3D(0);
	ASSERT_EQ(view->overlays().size(), 1u);
	EXPECT_EQ(view->overlays()[0].get(), widget->overlay());

	ToolAnalogInputWidget* input1 = widget->inputWidget(Field::ToolAnalogInput1);
	input1->findChild<QComboBox*>("comboBox_type")->setCurrentIndex(0);
	// Waiting past the throttle lets the value edit that follows the type change be published as
	// well.
	passThrottle();
	input1->findChild<QDoubleSpinBox*>("doubleSpinBox_value")->setValue(7.5);
	// 20 ms of event processing lets the queued bar update run before the stream and the bar are
	// checked.
	processEvents(20);
	const auto entries = stream->toolAnalogInputs();
	EXPECT_EQ(entries[1].type, Type::Voltage);
	EXPECT_DOUBLE_EQ(entries[1].value, 7.5);
	EXPECT_EQ(bar(*widget, 1).label, "Tool Analog Input 1 (V)");
	EXPECT_DOUBLE_EQ(bar(*widget, 1).value, 7.5);

	// The panel screenshot is saved only when this environment variable names a directory.
	if (const char* directory = std::getenv("KESTROVA_SCREENSHOT_DIR"))
	{
		auto* panel = window.findChild<ManageRobotStreamController*>();
		ASSERT_NE(panel, nullptr);
		// The whole panel, its scrolled-away part included.
		panel->resize(panel->width(), panel->sizeHint().height());
		EXPECT_TRUE(panel->grab().save(QString(directory) + "/manage-robot-stream-ur5e-panel.png"));
	}
}
