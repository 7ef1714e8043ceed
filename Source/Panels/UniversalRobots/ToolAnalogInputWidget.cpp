/*
 * Keeps a type combo box, a value spin box and a slider in step for one tool analog input, and
 * reports the user's edits. setState pushes an entry in from outside, changing each control only
 * where it differs. The user's edits arrive in onTypeChanged or an onValueChanged overload, which
 * copy the value into the other control through QtHelpers::setSilent and emit one signal. The
 * slider counts hundredths of the unit.
 */
#include "Source/Panels/UniversalRobots/ToolAnalogInputWidget.h"

#include <cmath>
#include <vector>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QSlider>

#include "Host/Gui/QtHelpers.h"
#include "Source/Panels/UniversalRobots/Ui_ToolAnalogInputWidget.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Type = URRobotState::AnalogIoState::Type;

/// The type chooser's entries, in the order they are listed.
const std::vector<std::pair<Type, const char*>> types = {
	{Type::Voltage, "Voltage (V)"},
	{Type::Current, "Current (mA)"},
};

// The function-local static runs the registration once, on the first widget built.
void registerMetaType()
{
	static const int id = qRegisterMetaType<Type>("Kestrova::Robotics::ToolAnalogType");
	(void)id;
}

// Qt clamps the current value into a new range and may emit valueChanged while doing so; the
// blocker keeps that from reaching onValueChanged as if the user had edited.
void setRangeSilently(QDoubleSpinBox* spinBox, const std::pair<double, double>& range)
{
	const QSignalBlocker blocker(spinBox);
	spinBox->setRange(range.first, range.second);
}

void setRangeSilently(QSlider* slider, const std::pair<int, int>& range)
{
	const QSignalBlocker blocker(slider);
	slider->setRange(range.first, range.second);
}

}  // namespace

ToolAnalogInputWidget::ToolAnalogInputWidget(const std::string& title, QWidget* parent)
	: QWidget(parent)
	, m_ui(std::make_unique<Ui_ToolAnalogInputWidget>())
{
	registerMetaType();
	m_ui->setupUi(this);
	m_ui->groupBox->setTitle(QString::fromStdString(title));
	// The combo is filled before it is connected, because adding the first item moves the current
	// index from -1 to 0 and that must not reach onTypeChanged.
	for (const auto& [type, text] : types)
		m_ui->comboBox_type->addItem(text, QVariant::fromValue(type));
	connect(m_ui->comboBox_type, qOverload<int>(&QComboBox::currentIndexChanged), this, &ToolAnalogInputWidget::onTypeChanged);
	connect(m_ui->doubleSpinBox_value, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
		qOverload<double>(&ToolAnalogInputWidget::onValueChanged));
	connect(m_ui->horizontalSlider_value, &QSlider::valueChanged, this, qOverload<int>(&ToolAnalogInputWidget::onValueChanged));
}

ToolAnalogInputWidget::~ToolAnalogInputWidget() = default;

std::pair<double, double> ToolAnalogInputWidget::range(Type type)
{
	switch (type)
	{
		case Type::Current: return {4.0, 20.0};
		case Type::Voltage: return {0.0, 10.0};
	}
	return {0.0, 0.0};
}

std::pair<int, int> ToolAnalogInputWidget::toSliderRange(const std::pair<double, double>& range)
{
	// Example: Current (4, 20) gives (400, 2000); Voltage (0, 10) gives (0, 1000).
	return {static_cast<int>(std::floor(range.first * 100.0)), static_cast<int>(std::ceil(range.second * 100.0))};
}

int ToolAnalogInputWidget::toSliderValue(double value)
{
	// Example: 3.456 becomes 345, which toAnalogValue turns back into 3.45.
	return static_cast<int>(std::floor(value * 100.0));
}

double ToolAnalogInputWidget::toAnalogValue(int sliderValue)
{
	return static_cast<double>(sliderValue) / 100.0;
}

void ToolAnalogInputWidget::setState(Entry entry)
{
	// m_state changes only here, so the user's edits never update it.
	m_state = entry;
	QComboBox* combo = m_ui->comboBox_type;
	for (int i = 0; i < combo->count(); ++i)
	{
		const QVariant data = combo->itemData(i);
		if (data.canConvert<Type>() && data.value<Type>() == entry.type)
		{
			if (combo->currentIndex() != i)
				QtHelpers::setSilent(combo, i);
			break;
		}
	}
	// The range goes in before the value because a spin box clamps to its current range: 15 mA set
	// under the Voltage range (0, 10) would show 10.
	const std::pair<double, double> valueRange = range(entry.type);
	QDoubleSpinBox* spinBox = m_ui->doubleSpinBox_value;
	if (spinBox->minimum() != valueRange.first || spinBox->maximum() != valueRange.second)
		setRangeSilently(spinBox, valueRange);
	if (spinBox->value() != entry.value)
		QtHelpers::setSilent(spinBox, entry.value);
	QSlider* slider = m_ui->horizontalSlider_value;
	const std::pair<int, int> sliderRange = toSliderRange(valueRange);
	if (slider->minimum() != sliderRange.first || slider->maximum() != sliderRange.second)
		setRangeSilently(slider, sliderRange);
	const int sliderValue = toSliderValue(entry.value);
	if (slider->value() != sliderValue)
		QtHelpers::setSilent(slider, sliderValue);
}

void ToolAnalogInputWidget::onTypeChanged(int index)
{
	const QVariant data = m_ui->comboBox_type->itemData(index);
	// An index whose data does not convert, such as -1, counts as Current.
	const Type type = data.canConvert<Type>() ? data.value<Type>() : Type::Current;
	const std::pair<double, double> valueRange = range(type);
	setRangeSilently(m_ui->doubleSpinBox_value, valueRange);
	setRangeSilently(m_ui->horizontalSlider_value, toSliderRange(valueRange));
	// Both controls reset to the new minimum, 4 mA or 0 V, and only typeChanged is emitted.
	QtHelpers::setSilent(m_ui->doubleSpinBox_value, valueRange.first);
	QtHelpers::setSilent(m_ui->horizontalSlider_value, toSliderValue(valueRange.first));
	Q_EMIT typeChanged(type);
}

void ToolAnalogInputWidget::onValueChanged(double value)
{
	QtHelpers::setSilent(m_ui->horizontalSlider_value, toSliderValue(value));
	Q_EMIT valueChanged(value);
}

void ToolAnalogInputWidget::onValueChanged(int value)
{
	const double analogValue = toAnalogValue(value);
	QtHelpers::setSilent(m_ui->doubleSpinBox_value, analogValue);
	Q_EMIT valueChanged(analogValue);
}

}  // namespace Robotics
}  // namespace Kestrova
