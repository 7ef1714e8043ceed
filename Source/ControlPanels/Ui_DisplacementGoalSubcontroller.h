#pragma once

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace Kestrova {
namespace Robotics {

/// The form of the displacement page: a "Translation" and a "Rotation" box, each
/// with a reference frame, an axis and an amount. Built in code; the widgets
/// belong to the page they are set up on.
class Ui_DisplacementGoalSubcontroller
{
public:
	void setupUi(QWidget* form);

	QVBoxLayout* verticalLayout = nullptr;
	QWidget* widget = nullptr;
	QVBoxLayout* verticalLayout_2 = nullptr;
	QGroupBox* groupBox = nullptr;
	QFormLayout* formLayout_2 = nullptr;
	QLabel* label_3 = nullptr;
	QComboBox* comboBox_transl_frame = nullptr;
	QLabel* label_4 = nullptr;
	QComboBox* comboBox_transl_axis = nullptr;
	QLabel* label_5 = nullptr;
	QDoubleSpinBox* doubleSpinBox_transl_mm = nullptr;
	QGroupBox* groupBox_2 = nullptr;
	QFormLayout* formLayout_3 = nullptr;
	QLabel* label_6 = nullptr;
	QComboBox* comboBox_rot_frame = nullptr;
	QLabel* label_7 = nullptr;
	QComboBox* comboBox_rot_axis = nullptr;
	QLabel* label_8 = nullptr;
	QDoubleSpinBox* doubleSpinBox_rot_deg = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
