/*
 * Tests the tool analog input form: a type combo box, a value spin box and a slider that shows the
 * value times 100. Form builds the widget with a title, looks up its controls by object name and
 * spies on its two signals. The tests expect current to span 4 to 20 mA (slider 400 to 2000) and
 * voltage 0 to 10 V (slider 0 to 1000). They also expect setState to update the controls silently,
 * each user edit to emit one signal, and the static conversions to round as their rows show.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSignalSpy>
#include <QSlider>

#include "Source/Panels/UniversalRobots/ToolAnalogInputWidget.h"
#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Type = URRobotState::AnalogIoState::Type;

namespace {

/// The widget with its controls and spies on its two signals.
struct Form
{
	// findChild returns null when no child has that object name; only the first test asserts
	// non-null, and the others dereference the pointers directly.
	Form()
		: widget("Tool Analog Input 0")
		, combo(widget.findChild<QComboBox*>("comboBox_type"))
		, spinBox(widget.findChild<QDoubleSpinBox*>("doubleSpinBox_value"))
		, slider(widget.findChild<QSlider*>("horizontalSlider_value"))
		, values(&widget, &ToolAnalogInputWidget::valueChanged)
		, types(&widget, &ToolAnalogInputWidget::typeChanged)
	{}

	/// Type text, spin box range and value, slider range and value.
	void expectShown(const char* type, double minimum, double maximum, double value, int sliderMinimum, int sliderMaximum,
		int sliderValue) const
	{
		EXPECT_EQ(combo->currentText().toStdString(), type);
		EXPECT_DOUBLE_EQ(spinBox->minimum(), minimum);
		EXPECT_DOUBLE_EQ(spinBox->maximum(), maximum);
		EXPECT_DOUBLE_EQ(spinBox->value(), value);
		EXPECT_EQ(slider->minimum(), sliderMinimum);
		EXPECT_EQ(slider->maximum(), sliderMaximum);
		EXPECT_EQ(slider->value(), sliderValue);
	}

	ToolAnalogInputWidget widget;
	QComboBox* combo;
	QDoubleSpinBox* spinBox;
	QSlider* slider;
	// A spy records each emission with its arguments, and takeFirst removes one record so the next
	// count starts again from zero.
	QSignalSpy values;
	QSignalSpy types;
};

class ToolAnalogInput : public ::testing::Test
{
protected:
	// A QApplication must exist before any widget is constructed.
	void SetUp() override { Kestrova::Testing::qtApplication(); }
};

}  // namespace

TEST_F(ToolAnalogInput, FormListsVoltageFirstAndTakesTheTitle)
{
	Form form;
	ASSERT_NE(form.combo, nullptr);
	ASSERT_NE(form.spinBox, nullptr);
	ASSERT_NE(form.slider, nullptr);
	EXPECT_EQ(form.widget.findChild<QGroupBox*>("groupBox")->title(), "Tool Analog Input 0");
	ASSERT_EQ(form.combo->count(), 2);
	EXPECT_EQ(form.combo->itemText(0), "Voltage (V)");
	EXPECT_EQ(form.combo->itemText(1), "Current (mA)");
	EXPECT_EQ(form.combo->itemData(1).value<Type>(), Type::Current);
	// Until setState is called, the widget reports no state.
	EXPECT_FALSE(form.widget.state().has_value());
}

TEST_F(ToolAnalogInput, StatesFromOutsideAreShownWithoutSignals)
{
	Form form;
	form.widget.setState({Type::Current, 4.0});
	form.expectShown("Current (mA)", 4.0, 20.0, 4.0, 400, 2000, 400);
	// Setting the same state a second time must leave the display unchanged and still emit
	// nothing.
	form.widget.setState({Type::Current, 4.0});
	form.expectShown("Current (mA)", 4.0, 20.0, 4.0, 400, 2000, 400);
	form.widget.setState({Type::Voltage, 2.5});
	form.expectShown("Voltage (V)", 0.0, 10.0, 2.5, 0, 1000, 250);
	EXPECT_EQ(form.values.count(), 0);
	EXPECT_EQ(form.types.count(), 0);
	ASSERT_TRUE(form.widget.state().has_value());
	EXPECT_EQ(form.widget.state()->type, Type::Voltage);
	EXPECT_DOUBLE_EQ(form.widget.state()->value, 2.5);
}

TEST_F(ToolAnalogInput, UserEditsAreReportedOnceAndTheOtherControlFollows)
{
	Form form;
	form.widget.setState({Type::Current, 8.0});

	// Slider 1234 divided by 100 puts 12.34 mA in the spin box and emits exactly one valueChanged.
	form.slider->setValue(1234);
	form.expectShown("Current (mA)", 4.0, 20.0, 12.34, 400, 2000, 1234);
	ASSERT_EQ(form.values.count(), 1);
	EXPECT_DOUBLE_EQ(form.values.takeFirst().at(0).toDouble(), 12.34);

	// 4.1 times 100 is 409.99… in double arithmetic, so the slider shows 409.
	form.spinBox->setValue(4.1);
	EXPECT_EQ(form.slider->value(), 409) << "4.1 x 100 lies just below 410 and is rounded down";
	ASSERT_EQ(form.values.count(), 1);
	EXPECT_DOUBLE_EQ(form.values.takeFirst().at(0).toDouble(), 4.1);

	// Switching to voltage moves the controls to the 0 to 10 V range with value 0, and it emits
	// typeChanged but no valueChanged.
	form.combo->setCurrentIndex(0);
	form.expectShown("Voltage (V)", 0.0, 10.0, 0.0, 0, 1000, 0);
	ASSERT_EQ(form.types.count(), 1);
	EXPECT_EQ(form.types.takeFirst().at(0).value<Type>(), Type::Voltage);
	EXPECT_EQ(form.values.count(), 0) << "the receiver of the type change resets the value itself";

	form.spinBox->setValue(7.5);
	EXPECT_EQ(form.slider->value(), 750);
	ASSERT_EQ(form.values.count(), 1);
	EXPECT_DOUBLE_EQ(form.values.takeFirst().at(0).toDouble(), 7.5);
}

TEST_F(ToolAnalogInput, SliderConversionsRoundTheMinimumDownAndTheMaximumUp)
{
	// The minimum is rounded down and the maximum up: 0.004 gives 0.4, so 0, and 9.991 gives
	// 999.1, so 1000.
	EXPECT_EQ(ToolAnalogInputWidget::toSliderRange({4.0, 20.0}), std::make_pair(400, 2000));
	EXPECT_EQ(ToolAnalogInputWidget::toSliderRange({0.004, 9.991}), std::make_pair(0, 1000));
	struct Row
	{
		double value;
		int slider;
	};
	// toSliderValue rounds toward minus infinity: 4.005 gives 400.5, so 400; -0.001 gives -0.1, so
	// -1 rather than 0; and 19.99 times 100 falls just below 1999, so 1998.
	for (const Row& row : {Row{4.005, 400}, Row{-0.001, -1}, Row{4.1, 409}, Row{19.99, 1998}, Row{10.0, 1000}})
		EXPECT_EQ(ToolAnalogInputWidget::toSliderValue(row.value), row.slider) << row.value;
	// The inverse divides by 100: 1999 gives 19.99.
	EXPECT_DOUBLE_EQ(ToolAnalogInputWidget::toAnalogValue(1999), 19.99);
	// A type value outside the enum's members gets the empty range (0, 0).
	EXPECT_EQ(ToolAnalogInputWidget::range(static_cast<Type>(7)), std::make_pair(0.0, 0.0));
}
