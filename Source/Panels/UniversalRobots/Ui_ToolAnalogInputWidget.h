#pragma once

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace Kestrova {
namespace Robotics {

/// The form of one tool analog input: a group box with the type chooser in the
/// first row and the value's slider and spin box in the second. The widgets
/// belong to the widget the form is set up on. GUI thread.
class Ui_ToolAnalogInputWidget
{
public:
	QVBoxLayout* verticalLayout_2 = nullptr;
	QGroupBox* groupBox = nullptr;
	QGridLayout* gridLayout = nullptr;
	QLabel* label = nullptr;
	QComboBox* comboBox_type = nullptr;
	QLabel* label_2 = nullptr;
	QSlider* horizontalSlider_value = nullptr;
	QDoubleSpinBox* doubleSpinBox_value = nullptr;

	void setupUi(QWidget* widget);
};

}  // namespace Robotics
}  // namespace Kestrova
