#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QMetaType>
#include <QWidget>

#include "Source/UniversalRobots/URRobotState.h"

Q_DECLARE_METATYPE(Kestrova::Robotics::URRobotState::AnalogIoState::Type)

namespace Kestrova {
namespace Robotics {

class Ui_ToolAnalogInputWidget;

/// Edits one tool analog input of a UR arm: its type (current in mA or voltage in
/// V) and its value, typed into a spin box or dragged with a slider (one slider
/// step is a hundredth of the unit). The allowed range follows the type: 4 to 20
/// mA, 0 to 10 V. The user's edits are reported through valueChanged and
/// typeChanged; a state shown with setState is never reported back.
///
/// Threads: GUI thread only.
class ToolAnalogInputWidget : public QWidget
{
	Q_OBJECT

public:
	using Type = URRobotState::AnalogIoState::Type;
	using Entry = URRobotState::AnalogIoState::Entry;

	ToolAnalogInputWidget(const std::string& title, QWidget* parent = nullptr);
	~ToolAnalogInputWidget() override;

	/// Shows the entry (type, range and value) without emitting any signal.
	void setState(Entry entry);
	const std::optional<Entry>& state() const { return m_state; }

	/// The value range of a type in its unit; empty (0, 0) for an unknown type.
	static std::pair<double, double> range(Type type);
	/// {⌊minimum × 100⌋, ⌈maximum × 100⌉}
	static std::pair<int, int> toSliderRange(const std::pair<double, double>& range);
	/// ⌊value × 100⌋
	static int toSliderValue(double value);
	/// sliderValue / 100
	static double toAnalogValue(int sliderValue);

Q_SIGNALS:
	/// The user changed the value, in the type's unit.
	void valueChanged(double value);
	/// The user chose another type; the controls are at the new type's minimum.
	void typeChanged(const Kestrova::Robotics::URRobotState::AnalogIoState::Type& type);

private Q_SLOTS:
	void onValueChanged(double value);
	void onValueChanged(int value);
	void onTypeChanged(int index);

private:
	std::unique_ptr<Ui_ToolAnalogInputWidget> m_ui;
	std::optional<Entry> m_state;
};

}  // namespace Robotics
}  // namespace Kestrova
