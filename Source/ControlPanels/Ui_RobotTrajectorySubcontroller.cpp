/*
 * Builds the trajectory form in code as a two-row grid: a spin box for the number of points and a
 * combo box for the interpolation method. The texts are literals, and there is no retranslation
 * step.
 */
#include "Source/ControlPanels/Ui_RobotTrajectorySubcontroller.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Kestrova {
namespace Robotics {

void Ui_RobotTrajectorySubcontroller::setupUi(QWidget* form)
{
	// A name the caller already gave the form is kept.
	if (form->objectName().isEmpty())
		form->setObjectName(QStringLiteral("RobotTrajectorySubcontroller"));
	form->resize(400, 300);
	form->setWindowTitle(QStringLiteral("Form"));

	verticalLayout = new QVBoxLayout(form);
	verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
	gridLayout = new QGridLayout();
	gridLayout->setObjectName(QStringLiteral("gridLayout"));

	label = new QLabel(QStringLiteral("Number of Points:"), form);
	label->setObjectName(QStringLiteral("label"));
	gridLayout->addWidget(label, 0, 0);
	spinBox_numPoints = new QSpinBox(form);
	spinBox_numPoints->setObjectName(QStringLiteral("spinBox_numPoints"));
	// Values outside 10 to 9999999 are clamped by the spin box; it starts at 100.
	spinBox_numPoints->setRange(10, 9999999);
	spinBox_numPoints->setValue(100);
	gridLayout->addWidget(spinBox_numPoints, 0, 1);

	label_2 = new QLabel(QStringLiteral("Interpolation:"), form);
	label_2->setObjectName(QStringLiteral("label_2"));
	gridLayout->addWidget(label_2, 1, 0);
	comboBox_interpolation = new QComboBox(form);
	comboBox_interpolation->setObjectName(QStringLiteral("comboBox_interpolation"));
	// The item order fixes the indexes: 0 is Linear and 1 is Minimum Jerk.
	comboBox_interpolation->addItems({QStringLiteral("Linear"), QStringLiteral("Minimum Jerk")});
	gridLayout->addWidget(comboBox_interpolation, 1, 1);

	verticalLayout->addLayout(gridLayout);
}

}  // namespace Robotics
}  // namespace Kestrova
