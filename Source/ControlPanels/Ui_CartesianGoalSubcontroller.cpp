/*
 * Builds the Cartesian goal editor's form in code. It names and sizes the form, then puts a
 * "Teaching" group box in an inner vertical layout nested in the form's top layout; the box holds
 * the "Set to current", "Enable teaching" and "Disable teaching" buttons in a row. Every pointer
 * member stays null until setupUi has run, so nothing may read them before that.
 */
#include "Source/ControlPanels/Ui_CartesianGoalSubcontroller.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Kestrova {
namespace Robotics {

void Ui_CartesianGoalSubcontroller::setupUi(QWidget* form)
{
	// A name given to the form before setupUi is kept; only an unnamed form gets the default.
	if (form->objectName().isEmpty())
		form->setObjectName(QStringLiteral("CartesianGoalSubcontroller"));
	form->resize(400, 300);
	form->setWindowTitle(QStringLiteral("Form"));

	verticalLayout = new QVBoxLayout(form);
	verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
	// Created without a parent; verticalLayout owns it once it is added there at the end.
	widgetHolder_transformation = new QVBoxLayout();
	widgetHolder_transformation->setObjectName(QStringLiteral("widgetHolder_transformation"));

	groupBox_3 = new QGroupBox(QStringLiteral("Teaching"), form);
	groupBox_3->setObjectName(QStringLiteral("groupBox_3"));
	horizontalLayout_3 = new QHBoxLayout(groupBox_3);
	horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
	pushButton_sampleTargetPose = new QPushButton(QStringLiteral("Set to current"), groupBox_3);
	pushButton_sampleTargetPose->setObjectName(QStringLiteral("pushButton_sampleTargetPose"));
	horizontalLayout_3->addWidget(pushButton_sampleTargetPose);
	pushButton_teachingEnable = new QPushButton(QStringLiteral("Enable teaching"), groupBox_3);
	pushButton_teachingEnable->setObjectName(QStringLiteral("pushButton_teachingEnable"));
	horizontalLayout_3->addWidget(pushButton_teachingEnable);
	pushButton_teachingDisable = new QPushButton(QStringLiteral("Disable teaching"), groupBox_3);
	pushButton_teachingDisable->setObjectName(QStringLiteral("pushButton_teachingDisable"));
	horizontalLayout_3->addWidget(pushButton_teachingDisable);

	widgetHolder_transformation->addWidget(groupBox_3);
	verticalLayout->addLayout(widgetHolder_transformation);
}

}  // namespace Robotics
}  // namespace Kestrova
