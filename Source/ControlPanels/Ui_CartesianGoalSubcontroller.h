#pragma once

class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Kestrova {
namespace Robotics {

/// The form of the Cartesian goal editor: the "Teaching" box with its three
/// buttons; the panel appends the transform editor below it. Built in code; the
/// widgets belong to the panel they are set up on.
class Ui_CartesianGoalSubcontroller
{
public:
	void setupUi(QWidget* form);

	QVBoxLayout* verticalLayout = nullptr;
	QVBoxLayout* widgetHolder_transformation = nullptr;
	QGroupBox* groupBox_3 = nullptr;
	QHBoxLayout* horizontalLayout_3 = nullptr;
	QPushButton* pushButton_sampleTargetPose = nullptr;
	QPushButton* pushButton_teachingEnable = nullptr;
	QPushButton* pushButton_teachingDisable = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
