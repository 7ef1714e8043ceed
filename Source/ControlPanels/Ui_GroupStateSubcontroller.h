#pragma once

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Kestrova {
namespace Robotics {

/// The form of the group state page: "Group state:", the state chooser and "Set
/// as Goal" in one row. Built in code; the widgets belong to the page they are
/// set up on. Texts are translated in the context "GroupStateSubcontroller".
class Ui_GroupStateSubcontroller
{
public:
	void setupUi(QWidget* form);

	QVBoxLayout* verticalLayout = nullptr;
	QHBoxLayout* horizontalLayout_2 = nullptr;
	QLabel* label = nullptr;
	QComboBox* comboBox = nullptr;
	QPushButton* pushButton = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
