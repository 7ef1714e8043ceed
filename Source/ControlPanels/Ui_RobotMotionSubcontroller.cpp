/*
 * Builds the motion form in code. Inside one vertical layout it stacks an empty container, a
 * "Position Interpolation" box with a Cartesian and a Joint tab of acceleration and speed spin
 * boxes, an empty "Control Mode" tab widget, a status label, a lock checkbox and four buttons.
 * setupUi creates the widgets with empty texts and then calls retranslateUi, which sets every
 * visible string through QCoreApplication::translate in the "RobotMotionSubcontroller" context.
 * Because retranslateUi dereferences every field, it can only run after setupUi has created them
 * all.
 */
#include "Source/ControlPanels/Ui_RobotMotionSubcontroller.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Kestrova {
namespace Robotics {

namespace {

QString tr(const char* text)
{
	return QCoreApplication::translate("RobotMotionSubcontroller", text);
}

// Labels start with no text; retranslateUi gives each one its text later.
QLabel* makeLabel(QWidget* parent, const char* name)
{
	auto* label = new QLabel(parent);
	label->setObjectName(QString::fromLatin1(name));
	return label;
}

/// Qt's default range (0 to 99.99, two decimals) stays until the panel raises maxima.
QDoubleSpinBox* makeSpinBox(QWidget* parent, const char* name, double value)
{
	// With the default range of 0 to 99.99, the initial values 50.0 and 10.0 are accepted
	// unchanged rather than clamped.
	auto* box = new QDoubleSpinBox(parent);
	box->setObjectName(QString::fromLatin1(name));
	box->setValue(value);
	return box;
}

// Only the Set Joint Position button starts enabled; the clear, stop and execute buttons are
// created disabled.
QPushButton* makeButton(QWidget* parent, const char* name, bool enabled)
{
	auto* button = new QPushButton(parent);
	button->setObjectName(QString::fromLatin1(name));
	button->setEnabled(enabled);
	return button;
}

}  // namespace

// The resize gives only the starting size; the layouts decide the final geometry.
void Ui_RobotMotionSubcontroller::setupUi(QWidget* form)
{
	if (form->objectName().isEmpty())
		form->setObjectName(QStringLiteral("RobotMotionSubcontroller"));
	form->resize(735, 936);
	verticalLayout = new QVBoxLayout(form);
	verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

	// This container gets a zero-margin, zero-spacing layout but no children here, so it takes no
	// visible space until widgets are added to its layout.
	widget_control = new QWidget(form);
	widget_control->setObjectName(QStringLiteral("widget_control"));
	verticalLayout_namespaces = new QVBoxLayout(widget_control);
	verticalLayout_namespaces->setObjectName(QStringLiteral("verticalLayout_namespaces"));
	verticalLayout_namespaces->setSpacing(0);
	verticalLayout_namespaces->setContentsMargins(0, 0, 0, 0);
	verticalLayout->addWidget(widget_control);

	groupBox_4 = new QGroupBox(form);
	groupBox_4->setObjectName(QStringLiteral("groupBox_4"));
	verticalLayout_7 = new QVBoxLayout(groupBox_4);
	verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
	tabWidget_interp = new QTabWidget(groupBox_4);
	tabWidget_interp->setObjectName(QStringLiteral("tabWidget_interp"));

	// The tab pages are created without a parent; addTab reparents each page to the tab widget,
	// which then owns it.
	tab_interpCartesian = new QWidget();
	tab_interpCartesian->setObjectName(QStringLiteral("tab_interpCartesian"));
	verticalLayout_9 = new QVBoxLayout(tab_interpCartesian);
	verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
	// This grid also has no parent at first; addLayout below installs it inside the page's
	// vertical layout.
	gridLayout_cartesian = new QGridLayout();
	gridLayout_cartesian->setObjectName(QStringLiteral("gridLayout_cartesian"));
	label_acc = makeLabel(tab_interpCartesian, "label_acc");
	doubleSpinBox_cart_acc_mmPerSecSq = makeSpinBox(tab_interpCartesian, "doubleSpinBox_cart_acc_mmPerSecSq", 50.0);
	label_acc_transl = makeLabel(tab_interpCartesian, "label_acc_transl");
	doubleSpinBox_cart_acc_degPerSecSq = makeSpinBox(tab_interpCartesian, "doubleSpinBox_cart_acc_degPerSecSq", 10.0);
	label_acc_rot = makeLabel(tab_interpCartesian, "label_acc_rot");
	label_speed_mmPerSec = makeLabel(tab_interpCartesian, "label_speed_mmPerSec");
	doubleSpinBox_cart_speed_mmPerSec = makeSpinBox(tab_interpCartesian, "doubleSpinBox_cart_speed_mmPerSec", 50.0);
	// A fixed vertical policy stops this spin box from stretching in height; its joint-tab
	// counterpart keeps the default policy.
	doubleSpinBox_cart_speed_mmPerSec->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
	label_speed_mmPerSecUnit = makeLabel(tab_interpCartesian, "label_speed_mmPerSecUnit");
	doubleSpinBox_cart_speed_degPerSec = makeSpinBox(tab_interpCartesian, "doubleSpinBox_cart_speed_degPerSec", 10.0);
	label_speed_degPerSecUnit = makeLabel(tab_interpCartesian, "label_speed_degPerSecUnit");
	label_speed_degPerSecUnit->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
	// The grid has row 0 for acceleration and row 1 for speed. Its columns are: caption,
	// translational value, translational unit, rotational value, rotational unit.
	gridLayout_cartesian->addWidget(label_acc, 0, 0);
	gridLayout_cartesian->addWidget(doubleSpinBox_cart_acc_mmPerSecSq, 0, 1);
	gridLayout_cartesian->addWidget(label_acc_transl, 0, 2);
	gridLayout_cartesian->addWidget(doubleSpinBox_cart_acc_degPerSecSq, 0, 3);
	gridLayout_cartesian->addWidget(label_acc_rot, 0, 4);
	gridLayout_cartesian->addWidget(label_speed_mmPerSec, 1, 0);
	gridLayout_cartesian->addWidget(doubleSpinBox_cart_speed_mmPerSec, 1, 1);
	gridLayout_cartesian->addWidget(label_speed_mmPerSecUnit, 1, 2);
	gridLayout_cartesian->addWidget(doubleSpinBox_cart_speed_degPerSec, 1, 3);
	gridLayout_cartesian->addWidget(label_speed_degPerSecUnit, 1, 4);
	verticalLayout_9->addLayout(gridLayout_cartesian);
	tabWidget_interp->addTab(tab_interpCartesian, QString());

	// The joint tab repeats the Cartesian grid cell by cell, with its own spin boxes using the
	// same initial values, 50 and 10.
	tab_interpJoint = new QWidget();
	tab_interpJoint->setObjectName(QStringLiteral("tab_interpJoint"));
	verticalLayout_11 = new QVBoxLayout(tab_interpJoint);
	verticalLayout_11->setObjectName(QStringLiteral("verticalLayout_11"));
	gridLayout_2 = new QGridLayout();
	gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
	label_acc_2 = makeLabel(tab_interpJoint, "label_acc_2");
	doubleSpinBox_joint_acc_mmPerSecSq = makeSpinBox(tab_interpJoint, "doubleSpinBox_joint_acc_mmPerSecSq", 50.0);
	// Despite their plain names, label and label_2 are the joint tab's translational unit labels
	// for "mm/s^2" and "mm/s".
	label = makeLabel(tab_interpJoint, "label");
	doubleSpinBox_joint_acc_degPerSecSq = makeSpinBox(tab_interpJoint, "doubleSpinBox_joint_acc_degPerSecSq", 10.0);
	label_acc_rot_2 = makeLabel(tab_interpJoint, "label_acc_rot_2");
	label_speed_mmPerSec_2 = makeLabel(tab_interpJoint, "label_speed_mmPerSec_2");
	doubleSpinBox_joint_speed_mmPerSec = makeSpinBox(tab_interpJoint, "doubleSpinBox_joint_speed_mmPerSec", 50.0);
	label_2 = makeLabel(tab_interpJoint, "label_2");
	doubleSpinBox_joint_speed_degPerSec = makeSpinBox(tab_interpJoint, "doubleSpinBox_joint_speed_degPerSec", 10.0);
	label_speed_degPerSecUnit_2 = makeLabel(tab_interpJoint, "label_speed_degPerSecUnit_2");
	label_speed_degPerSecUnit_2->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
	gridLayout_2->addWidget(label_acc_2, 0, 0);
	gridLayout_2->addWidget(doubleSpinBox_joint_acc_mmPerSecSq, 0, 1);
	gridLayout_2->addWidget(label, 0, 2);
	gridLayout_2->addWidget(doubleSpinBox_joint_acc_degPerSecSq, 0, 3);
	gridLayout_2->addWidget(label_acc_rot_2, 0, 4);
	gridLayout_2->addWidget(label_speed_mmPerSec_2, 1, 0);
	gridLayout_2->addWidget(doubleSpinBox_joint_speed_mmPerSec, 1, 1);
	gridLayout_2->addWidget(label_2, 1, 2);
	gridLayout_2->addWidget(doubleSpinBox_joint_speed_degPerSec, 1, 3);
	gridLayout_2->addWidget(label_speed_degPerSecUnit_2, 1, 4);
	verticalLayout_11->addLayout(gridLayout_2);
	tabWidget_interp->addTab(tab_interpJoint, QString());
	verticalLayout_7->addWidget(tabWidget_interp);
	verticalLayout->addWidget(groupBox_4);

	// The control-mode tab widget is created with no pages.
	groupBox_controlMethod = new QGroupBox(form);
	groupBox_controlMethod->setObjectName(QStringLiteral("groupBox_controlMethod"));
	verticalLayout_12 = new QVBoxLayout(groupBox_controlMethod);
	verticalLayout_12->setObjectName(QStringLiteral("verticalLayout_12"));
	tabWidget_controlMethod = new QTabWidget(groupBox_controlMethod);
	tabWidget_controlMethod->setObjectName(QStringLiteral("tabWidget_controlMethod"));
	verticalLayout_12->addWidget(tabWidget_controlMethod);
	verticalLayout->addWidget(groupBox_controlMethod);

	// The status label is centred and reads "Ready" once retranslateUi has run.
	label_status = makeLabel(form, "label_status");
	label_status->setAlignment(Qt::AlignCenter);
	verticalLayout->addWidget(label_status);
	checkBox_lockCurrentToGoal = new QCheckBox(form);
	checkBox_lockCurrentToGoal->setObjectName(QStringLiteral("checkBox_lockCurrentToGoal"));
	verticalLayout->addWidget(checkBox_lockCurrentToGoal);
	pushButton_setJointPosition = makeButton(form, "pushButton_setJointPosition", true);
	verticalLayout->addWidget(pushButton_setJointPosition);
	pushButton_clearErrors = makeButton(form, "pushButton_clearErrors", false);
	verticalLayout->addWidget(pushButton_clearErrors);
	pushButton_stop = makeButton(form, "pushButton_stop", false);
	verticalLayout->addWidget(pushButton_stop);
	pushButton_execute = makeButton(form, "pushButton_execute", false);
	verticalLayout->addWidget(pushButton_execute);

	// Texts are set before the current tab indexes are chosen, after every widget exists.
	retranslateUi(form);
	tabWidget_interp->setCurrentIndex(0);
	// An index of -1 selects no page, which matches a tab widget that has no pages yet.
	tabWidget_controlMethod->setCurrentIndex(-1);
}

// Can be called again on a form already set up; it rewrites every visible string without creating
// widgets.
void Ui_RobotMotionSubcontroller::retranslateUi(QWidget* form)
{
	form->setWindowTitle(tr("Form"));
	groupBox_4->setTitle(tr("Position Interpolation"));
	label_acc->setText(tr("Acceleration:"));
	label_acc_transl->setText(tr("mm/s^2"));
	label_acc_rot->setText(tr("deg/s^2"));
	label_speed_mmPerSec->setText(tr("Speed:"));
	label_speed_mmPerSecUnit->setText(tr("mm/s"));
	label_speed_degPerSecUnit->setText(tr("deg/s"));
	// Each tab is found with indexOf, so its title follows the page even if the tab order changes.
	tabWidget_interp->setTabText(tabWidget_interp->indexOf(tab_interpCartesian), tr("Cartesian"));
	label_acc_2->setText(tr("Acceleration:"));
	label->setText(tr("mm/s^2"));
	label_acc_rot_2->setText(tr("deg/s^2"));
	label_speed_mmPerSec_2->setText(tr("Speed:"));
	label_2->setText(tr("mm/s"));
	label_speed_degPerSecUnit_2->setText(tr("deg/s"));
	tabWidget_interp->setTabText(tabWidget_interp->indexOf(tab_interpJoint), tr("Joint"));
	groupBox_controlMethod->setTitle(tr("Control Mode"));
	label_status->setText(tr("Ready"));
	checkBox_lockCurrentToGoal->setText(tr("Lock current position to goal position"));
	pushButton_setJointPosition->setText(tr("Set Joint Position"));
	pushButton_clearErrors->setText(tr("Clear Errors"));
	pushButton_stop->setText(tr("STOP"));
	pushButton_execute->setText(tr("Go!"));
}

}  // namespace Robotics
}  // namespace Kestrova
