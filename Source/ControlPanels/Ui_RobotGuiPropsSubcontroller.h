#pragma once

class QGridLayout;
class QGroupBox;
class QLabel;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace Kestrova {
namespace Robotics {

/// The form of the GUI properties panel: the box "Robot GUI Properties" with one
/// labelled spin box per manipulator size. Built in code; the widgets belong to
/// the panel they are set up on.
class Ui_RobotGuiPropsSubcontroller
{
public:
	void setupUi(QWidget* form);

	QVBoxLayout* verticalLayout = nullptr;
	QGroupBox* groupBox_guiProps = nullptr;
	QGridLayout* gridLayout_2 = nullptr;
	QLabel* label_3 = nullptr;
	QSpinBox* spinBox_axis = nullptr;
	QLabel* label_4 = nullptr;
	QSpinBox* spinBox_transOffset = nullptr;
	QLabel* label_5 = nullptr;
	QSpinBox* spinBox_transAxialOffset = nullptr;
	QLabel* label_6 = nullptr;
	QSpinBox* spinBox_rotOffset = nullptr;
	QLabel* label_7 = nullptr;
	QSpinBox* spinBox_radius = nullptr;
	QLabel* label_8 = nullptr;
	QSpinBox* spinBox_radiusDelta = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
