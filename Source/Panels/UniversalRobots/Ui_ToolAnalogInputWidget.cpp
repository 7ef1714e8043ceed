/*
 * Builds the form of one tool analog input in a vertical layout: a group box whose grid holds the
 * "Type" label and combo box in row 0 and the "Value" label, slider and spin box in row 1. Every
 * widget is created with a parent, so the widget passed in owns them while the struct keeps raw
 * pointers.
 */
#include "Source/Panels/UniversalRobots/Ui_ToolAnalogInputWidget.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace Kestrova {
namespace Robotics {

void Ui_ToolAnalogInputWidget::setupUi(QWidget* widget)
{
	// An object name the caller already set is kept.
	if (widget->objectName().isEmpty())
		widget->setObjectName("ToolAnalogInputWidget");
	widget->resize(248, 119);
	widget->setWindowTitle("Form");
	verticalLayout_2 = new QVBoxLayout(widget);
	verticalLayout_2->setObjectName("verticalLayout_2");
	// ToolAnalogInputWidget replaces this title with its own.
	groupBox = new QGroupBox("Tool Analog Input", widget);
	groupBox->setObjectName("groupBox");
	gridLayout = new QGridLayout(groupBox);
	gridLayout->setObjectName("gridLayout");
	label = new QLabel("Type", groupBox);
	label->setObjectName("label");
	gridLayout->addWidget(label, 0, 0);
	comboBox_type = new QComboBox(groupBox);
	comboBox_type->setObjectName("comboBox_type");
	gridLayout->addWidget(comboBox_type, 0, 1);
	label_2 = new QLabel("Value", groupBox);
	label_2->setObjectName("label_2");
	gridLayout->addWidget(label_2, 1, 0);
	horizontalSlider_value = new QSlider(Qt::Horizontal, groupBox);
	horizontalSlider_value->setObjectName("horizontalSlider_value");
	gridLayout->addWidget(horizontalSlider_value, 1, 1);
	doubleSpinBox_value = new QDoubleSpinBox(groupBox);
	doubleSpinBox_value->setObjectName("doubleSpinBox_value");
	gridLayout->addWidget(doubleSpinBox_value, 1, 2);
	verticalLayout_2->addWidget(groupBox);
}

}  // namespace Robotics
}  // namespace Kestrova
