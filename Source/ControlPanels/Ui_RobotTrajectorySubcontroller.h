#pragma once

class QComboBox;
class QGridLayout;
class QLabel;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace Kestrova {
namespace Robotics {

/// The form of the trajectory section: number of points and interpolation method.
/// Built in code; the widgets belong to the panel they are set up on.
class Ui_RobotTrajectorySubcontroller
{
public:
	void setupUi(QWidget* form);

	QVBoxLayout* verticalLayout = nullptr;
	QGridLayout* gridLayout = nullptr;
	QLabel* label = nullptr;
	QSpinBox* spinBox_numPoints = nullptr;
	QLabel* label_2 = nullptr;
	QComboBox* comboBox_interpolation = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
