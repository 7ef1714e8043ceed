/*
 * Builds the displacement page's form in code from four small factories, so the Translation and
 * Rotation boxes get identical frame choosers, axis choosers and amount spin boxes and differ only
 * in object names and unit labels. Each box is a two-column form layout of label and field. Both
 * boxes sit in an inner widget that fills the form's top layout. Every widget is created with a
 * parent, so the form's object tree owns them all.
 */
#include "Source/ControlPanels/Ui_DisplacementGoalSubcontroller.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "Source/Common/ReferenceFrame.h"

namespace Kestrova {
namespace Robotics {

namespace {

// The frame value of each entry is not stored as item data, so only the combo index identifies the
// frame.
QComboBox* frameChooser(QWidget* parent, const char* name)
{
	auto* combo = new QComboBox(parent);
	combo->setObjectName(QLatin1String(name));
	// Item i is ReferenceFrame i.
	for (const auto& [frame, frameName] : ReferenceFrameNames)
		combo->addItem(QString::fromStdString(frameName));
	return combo;
}

QComboBox* axisChooser(QWidget* parent, const char* name)
{
	auto* combo = new QComboBox(parent);
	combo->setObjectName(QLatin1String(name));
	// Indexes 0, 1 and 2 are X, Y and Z.
	combo->addItems({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
	return combo;
}

QDoubleSpinBox* amount(QWidget* parent, const char* name)
{
	auto* spinBox = new QDoubleSpinBox(parent);
	spinBox->setObjectName(QLatin1String(name));
	// The range is -999.00 to 999.99 with the spin box's default two decimals; the value starts at
	// 0, which lies inside the range.
	spinBox->setMinimum(-999.0);
	spinBox->setMaximum(999.99);
	return spinBox;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
	auto* result = new QLabel(text, parent);
	result->setObjectName(QLatin1String(name));
	return result;
}

}  // namespace

void Ui_DisplacementGoalSubcontroller::setupUi(QWidget* form)
{
	if (form->objectName().isEmpty())
		form->setObjectName(QStringLiteral("DisplacementGoalSubcontroller"));
	form->resize(508, 300);
	form->setWindowTitle(QStringLiteral("Form"));

	verticalLayout = new QVBoxLayout(form);
	verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
	// The inner widget carries verticalLayout_2, and both group boxes are its children rather than
	// the form's.
	widget = new QWidget(form);
	widget->setObjectName(QStringLiteral("widget"));
	verticalLayout->addWidget(widget);
	verticalLayout_2 = new QVBoxLayout(widget);
	verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

	groupBox = new QGroupBox(QStringLiteral("Translation"), widget);
	groupBox->setObjectName(QStringLiteral("groupBox"));
	formLayout_2 = new QFormLayout(groupBox);
	formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
	label_3 = label(groupBox, "label_3", QStringLiteral("Reference Frame"));
	comboBox_transl_frame = frameChooser(groupBox, "comboBox_transl_frame");
	formLayout_2->addRow(label_3, comboBox_transl_frame);
	label_4 = label(groupBox, "label_4", QStringLiteral("Axis"));
	comboBox_transl_axis = axisChooser(groupBox, "comboBox_transl_axis");
	formLayout_2->addRow(label_4, comboBox_transl_axis);
	// The unit is millimetres here and degrees in the Rotation box; the spin boxes themselves
	// carry no unit.
	label_5 = label(groupBox, "label_5", QStringLiteral("Amount (mm)"));
	doubleSpinBox_transl_mm = amount(groupBox, "doubleSpinBox_transl_mm");
	formLayout_2->addRow(label_5, doubleSpinBox_transl_mm);
	verticalLayout_2->addWidget(groupBox);

	// Built like the Translation box, so the helpers give it the same frame list and the same axis
	// order.
	groupBox_2 = new QGroupBox(QStringLiteral("Rotation"), widget);
	groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
	formLayout_3 = new QFormLayout(groupBox_2);
	formLayout_3->setObjectName(QStringLiteral("formLayout_3"));
	label_6 = label(groupBox_2, "label_6", QStringLiteral("Reference Frame"));
	comboBox_rot_frame = frameChooser(groupBox_2, "comboBox_rot_frame");
	formLayout_3->addRow(label_6, comboBox_rot_frame);
	label_7 = label(groupBox_2, "label_7", QStringLiteral("Axis"));
	comboBox_rot_axis = axisChooser(groupBox_2, "comboBox_rot_axis");
	formLayout_3->addRow(label_7, comboBox_rot_axis);
	label_8 = label(groupBox_2, "label_8", QStringLiteral("Amount (deg)"));
	doubleSpinBox_rot_deg = amount(groupBox_2, "doubleSpinBox_rot_deg");
	formLayout_3->addRow(label_8, doubleSpinBox_rot_deg);
	verticalLayout_2->addWidget(groupBox_2);
}

}  // namespace Robotics
}  // namespace Kestrova
