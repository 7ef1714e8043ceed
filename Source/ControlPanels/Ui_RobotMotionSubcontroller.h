#pragma once

class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QCheckBox;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace Kestrova {
namespace Robotics {

/// The form of the motion panel: interpolation limits on a "Cartesian" and a
/// "Joint" tab, the "Control Mode" tabs (filled by the panel), the status label
/// and the buttons. Built in code; the widgets belong to the panel they are set
/// up on. Texts are translated in the context "RobotMotionSubcontroller".
class Ui_RobotMotionSubcontroller
{
public:
	void setupUi(QWidget* form);
	void retranslateUi(QWidget* form);

	QVBoxLayout* verticalLayout = nullptr;
	QWidget* widget_control = nullptr;
	QVBoxLayout* verticalLayout_namespaces = nullptr;
	QGroupBox* groupBox_4 = nullptr;
	QVBoxLayout* verticalLayout_7 = nullptr;
	QTabWidget* tabWidget_interp = nullptr;
	QWidget* tab_interpCartesian = nullptr;
	QVBoxLayout* verticalLayout_9 = nullptr;
	QGridLayout* gridLayout_cartesian = nullptr;
	QLabel* label_acc = nullptr;
	QDoubleSpinBox* doubleSpinBox_cart_acc_mmPerSecSq = nullptr;
	QLabel* label_acc_transl = nullptr;
	QDoubleSpinBox* doubleSpinBox_cart_acc_degPerSecSq = nullptr;
	QLabel* label_acc_rot = nullptr;
	QLabel* label_speed_mmPerSec = nullptr;
	QDoubleSpinBox* doubleSpinBox_cart_speed_mmPerSec = nullptr;
	QLabel* label_speed_mmPerSecUnit = nullptr;
	QDoubleSpinBox* doubleSpinBox_cart_speed_degPerSec = nullptr;
	QLabel* label_speed_degPerSecUnit = nullptr;
	QWidget* tab_interpJoint = nullptr;
	QVBoxLayout* verticalLayout_11 = nullptr;
	QGridLayout* gridLayout_2 = nullptr;
	QLabel* label_acc_2 = nullptr;
	QDoubleSpinBox* doubleSpinBox_joint_acc_mmPerSecSq = nullptr;
	QLabel* label = nullptr;
	QDoubleSpinBox* doubleSpinBox_joint_acc_degPerSecSq = nullptr;
	QLabel* label_acc_rot_2 = nullptr;
	QLabel* label_speed_mmPerSec_2 = nullptr;
	QDoubleSpinBox* doubleSpinBox_joint_speed_mmPerSec = nullptr;
	QLabel* label_2 = nullptr;
	QDoubleSpinBox* doubleSpinBox_joint_speed_degPerSec = nullptr;
	QLabel* label_speed_degPerSecUnit_2 = nullptr;
	QGroupBox* groupBox_controlMethod = nullptr;
	QVBoxLayout* verticalLayout_12 = nullptr;
	QTabWidget* tabWidget_controlMethod = nullptr;
	QLabel* label_status = nullptr;
	QCheckBox* checkBox_lockCurrentToGoal = nullptr;
	QPushButton* pushButton_setJointPosition = nullptr;
	QPushButton* pushButton_clearErrors = nullptr;
	QPushButton* pushButton_stop = nullptr;
	QPushButton* pushButton_execute = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
