#pragma once

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace Kestrova {
namespace Robotics {

class CartesianGoalSubcontroller;
class DisplacementGoalSubcontroller;
class GroupStateSubcontroller;
class JointGoalSubcontroller;
class RobotGuiPropsSubcontroller;
class RobotTrajectorySubcontroller;

/// The form of the goal panel: the group, frame and endpoint choosers, the five
/// goal pages, the trajectory section and the manipulator sizes. Built in code;
/// the widgets belong to the panel they are set up on.
class Ui_RobotGoalSubcontroller
{
public:
	void setupUi(QWidget* form);
	void retranslateUi(QWidget* form);

	QVBoxLayout* verticalLayout = nullptr;
	QGridLayout* gridLayout = nullptr;
	QLabel* label_2 = nullptr;
	QComboBox* comboBox_group = nullptr;
	QLabel* label_9 = nullptr;
	QHBoxLayout* horizontalLayout = nullptr;
	QComboBox* comboBox_frame = nullptr;
	QLabel* label_4 = nullptr;
	QComboBox* comboBox_endpoint = nullptr;
	QTabWidget* tabWidget_goalType = nullptr;
	QWidget* tab_endEffector = nullptr;
	QVBoxLayout* verticalLayout_5 = nullptr;
	CartesianGoalSubcontroller* widget_cartesian = nullptr;
	QWidget* tab_jointPositions = nullptr;
	QVBoxLayout* verticalLayout_6 = nullptr;
	JointGoalSubcontroller* widget_jointPosition = nullptr;
	QWidget* tab_groupState = nullptr;
	QVBoxLayout* verticalLayout_3 = nullptr;
	GroupStateSubcontroller* widget_groupState = nullptr;
	QWidget* tab_displacement = nullptr;
	QVBoxLayout* verticalLayout_2 = nullptr;
	DisplacementGoalSubcontroller* widget_displacement = nullptr;
	QWidget* tab_holdPosition = nullptr;
	QHBoxLayout* horizontalLayout_7 = nullptr;
	QCheckBox* checkBox_holdPositionLimitedDuration = nullptr;
	QDoubleSpinBox* doubleSpinBox_holdPositionDurationSec = nullptr;
	QLabel* label = nullptr;
	QGroupBox* groupBox_trajectory = nullptr;
	QVBoxLayout* verticalLayout_4 = nullptr;
	RobotTrajectorySubcontroller* widget_trajectory = nullptr;
	QFrame* line = nullptr;
	RobotGuiPropsSubcontroller* widget_guiProps = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
