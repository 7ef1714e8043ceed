#pragma once

class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace Kestrova {
namespace Robotics {

/// The form of one joint row: name label, slider and spin box side by side.
/// Built in code; the widgets belong to the widget they are set up on.
class Ui_JointSliderWidget
{
public:
	void setupUi(QWidget* form);

	QVBoxLayout* verticalLayout = nullptr;
	QHBoxLayout* horizontalLayout = nullptr;
	QLabel* label_jointName = nullptr;
	QSlider* horizontalSlider = nullptr;
	QDoubleSpinBox* doubleSpinBox = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
