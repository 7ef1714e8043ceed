/*
 * Builds the GUI properties form in code. setupUi gives the form a vertical layout holding the
 * "Robot GUI Properties" group box, and addRow fills that box's grid with six rows, each a label
 * and an integer spin box. The texts are set once as literals, with no retranslation step. The row
 * helper and the Ui fields share the same widgets: addRow writes each new widget back into its
 * field through reference parameters.
 */
#include "Source/ControlPanels/Ui_RobotGuiPropsSubcontroller.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Kestrova {
namespace Robotics {

namespace {

// Shared upper bound for the open-ended sizes; it fits in a 32-bit int, and its negation is the
// lower bound of the two offsets that may be negative.
const int largest = 999999999;

// Creates the label and the spin box as children of the widget that owns the grid, then places
// them in columns 0 and 1 of the given row. The grid must already be installed on its box so that
// parentWidget() returns that box.
void addRow(QGridLayout* grid, int row, QLabel*& label, const char* labelName, const QString& text, QSpinBox*& spinBox,
	const char* spinBoxName, int minimum, int maximum)
{
	QWidget* box = grid->parentWidget();
	label = new QLabel(text, box);
	label->setObjectName(QLatin1String(labelName));
	spinBox = new QSpinBox(box);
	spinBox->setObjectName(QLatin1String(spinBoxName));
	spinBox->setRange(minimum, maximum);
	grid->addWidget(label, row, 0);
	grid->addWidget(spinBox, row, 1);
}

}  // namespace

void Ui_RobotGuiPropsSubcontroller::setupUi(QWidget* form)
{
	// A name the caller already gave the form is kept; only an unnamed form gets the default.
	if (form->objectName().isEmpty())
		form->setObjectName(QStringLiteral("RobotGuiPropsSubcontroller"));
	form->resize(400, 300);
	form->setWindowTitle(QStringLiteral("Form"));

	verticalLayout = new QVBoxLayout(form);
	verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
	verticalLayout->setSpacing(6);
	verticalLayout->setContentsMargins(6, 6, 6, 6);
	groupBox_guiProps = new QGroupBox(QStringLiteral("Robot GUI Properties"), form);
	groupBox_guiProps->setObjectName(QStringLiteral("groupBox_guiProps"));
	gridLayout_2 = new QGridLayout(groupBox_guiProps);
	gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));

	// Axis accepts only 0, 1 or 2. The arrows and rings offsets below accept negative values,
	// while the offset, radius and width rows start at 0.
	addRow(gridLayout_2, 0, label_3, "label_3", QStringLiteral("Axis:"), spinBox_axis, "spinBox_axis", 0, 2);
	addRow(
		gridLayout_2, 1, label_4, "label_4", QStringLiteral("Offset:"), spinBox_transOffset, "spinBox_transOffset", 0, largest);
	addRow(gridLayout_2, 2, label_5, "label_5", QStringLiteral("Arrows offset:"), spinBox_transAxialOffset,
		"spinBox_transAxialOffset", -largest, largest);
	addRow(gridLayout_2, 3, label_6, "label_6", QStringLiteral("Rings offset:"), spinBox_rotOffset, "spinBox_rotOffset", -largest,
		largest);
	addRow(gridLayout_2, 4, label_7, "label_7", QStringLiteral("Rings radius:"), spinBox_radius, "spinBox_radius", 0, largest);
	addRow(gridLayout_2, 5, label_8, "label_8", QStringLiteral("Rings width:"), spinBox_radiusDelta, "spinBox_radiusDelta", 0,
		largest);
	verticalLayout->addWidget(groupBox_guiProps);
}

}  // namespace Robotics
}  // namespace Kestrova
