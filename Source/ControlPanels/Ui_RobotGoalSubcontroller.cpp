/*
 * Builds the goal panel's form in code and stacks its parts in one vertical layout: a grid
 * choosing the group and the transform's frame and endpoint, a tab widget with one page per kind
 * of goal, the trajectory group box, a separator line and the GUI properties panel. The goal
 * editors are the panels' own widget classes placed inside the tab pages. setupUi creates and lays
 * out the widgets with empty texts, then calls retranslateUi. retranslateUi sets every visible
 * text and only sets texts on existing widgets, so it can be called again on its own.
 */
#include "Source/ControlPanels/Ui_RobotGoalSubcontroller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Source/ControlPanels/CartesianGoalSubcontroller.h"
#include "Source/ControlPanels/DisplacementGoalSubcontroller.h"
#include "Source/ControlPanels/GroupStateSubcontroller.h"
#include "Source/ControlPanels/JointGoalSubcontroller.h"
#include "Source/ControlPanels/RobotGuiPropsSubcontroller.h"
#include "Source/ControlPanels/RobotTrajectorySubcontroller.h"

namespace Kestrova {
namespace Robotics {

namespace {

// The translation context shared by all texts of this form.
QString tr(const char* text)
{
	return QCoreApplication::translate("RobotGoalSubcontroller", text);
}

// Sets the object name and returns the same pointer, so a widget is created, named and stored in
// one expression.
template <typename T>
T* named(T* object, const char* name)
{
	object->setObjectName(QString::fromLatin1(name));
	return object;
}

}  // namespace

void Ui_RobotGoalSubcontroller::setupUi(QWidget* form)
{
	if (form->objectName().isEmpty())
		form->setObjectName(QStringLiteral("RobotGoalSubcontroller"));
	form->resize(443, 708);
	verticalLayout = named(new QVBoxLayout(form), "verticalLayout");
	verticalLayout->setSpacing(6);

	// Row 0 holds the group chooser. Row 1 holds the frame chooser, "to" and the endpoint chooser
	// side by side. Equal column stretch splits extra width evenly between the labels and the
	// choosers.
	gridLayout = named(new QGridLayout(), "gridLayout");
	label_2 = named(new QLabel(form), "label_2");
	gridLayout->addWidget(label_2, 0, 0);
	comboBox_group = named(new QComboBox(form), "comboBox_group");
	gridLayout->addWidget(comboBox_group, 0, 1);
	label_9 = named(new QLabel(form), "label_9");
	gridLayout->addWidget(label_9, 1, 0);
	horizontalLayout = named(new QHBoxLayout(), "horizontalLayout");
	comboBox_frame = named(new QComboBox(form), "comboBox_frame");
	horizontalLayout->addWidget(comboBox_frame);
	label_4 = named(new QLabel(form), "label_4");
	label_4->setAlignment(Qt::AlignCenter);
	horizontalLayout->addWidget(label_4);
	comboBox_endpoint = named(new QComboBox(form), "comboBox_endpoint");
	horizontalLayout->addWidget(comboBox_endpoint);
	// Stretch factors 1, 0, 1 let the two choosers share extra width equally while the "to" label
	// keeps its natural width.
	horizontalLayout->setStretch(0, 1);
	horizontalLayout->setStretch(1, 0);
	horizontalLayout->setStretch(2, 1);
	gridLayout->addLayout(horizontalLayout, 1, 1);
	gridLayout->setColumnStretch(0, 1);
	gridLayout->setColumnStretch(1, 1);
	verticalLayout->addLayout(gridLayout);

	tabWidget_goalType = named(new QTabWidget(form), "tabWidget_goalType");
	// Tab pages are created without a parent, and addTab makes the tab widget their owner. The
	// page order gives tab indexes 0 Cartesian, 1 joint, 2 group state, 3 displacement and 4 hold.
	tab_endEffector = named(new QWidget(), "tab_endEffector");
	verticalLayout_5 = named(new QVBoxLayout(tab_endEffector), "verticalLayout_5");
	verticalLayout_5->setSpacing(12);
	widget_cartesian = named(new CartesianGoalSubcontroller(tab_endEffector), "widget_cartesian");
	verticalLayout_5->addWidget(widget_cartesian);
	verticalLayout_5->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
	// The tab title stays empty here; retranslateUi fills it in.
	tabWidget_goalType->addTab(tab_endEffector, QString());

	tab_jointPositions = named(new QWidget(), "tab_jointPositions");
	verticalLayout_6 = named(new QVBoxLayout(tab_jointPositions), "verticalLayout_6");
	widget_jointPosition = named(new JointGoalSubcontroller(tab_jointPositions), "widget_jointPosition");
	verticalLayout_6->addWidget(widget_jointPosition);
	tabWidget_goalType->addTab(tab_jointPositions, QString());

	tab_groupState = named(new QWidget(), "tab_groupState");
	verticalLayout_3 = named(new QVBoxLayout(tab_groupState), "verticalLayout_3");
	widget_groupState = named(new GroupStateSubcontroller(tab_groupState), "widget_groupState");
	verticalLayout_3->addWidget(widget_groupState);
	tabWidget_goalType->addTab(tab_groupState, QString());

	tab_displacement = named(new QWidget(), "tab_displacement");
	verticalLayout_2 = named(new QVBoxLayout(tab_displacement), "verticalLayout_2");
	widget_displacement = named(new DisplacementGoalSubcontroller(tab_displacement), "widget_displacement");
	verticalLayout_2->addWidget(widget_displacement);
	tabWidget_goalType->addTab(tab_displacement, QString());

	tab_holdPosition = named(new QWidget(), "tab_holdPosition");
	horizontalLayout_7 = named(new QHBoxLayout(tab_holdPosition), "horizontalLayout_7");
	// The hold page has a checkbox, a duration spin box and a "seconds" label; the spin box keeps
	// the default range of 0 to 99.99.
	checkBox_holdPositionLimitedDuration = named(new QCheckBox(tab_holdPosition), "checkBox_holdPositionLimitedDuration");
	horizontalLayout_7->addWidget(checkBox_holdPositionLimitedDuration);
	doubleSpinBox_holdPositionDurationSec = named(new QDoubleSpinBox(tab_holdPosition), "doubleSpinBox_holdPositionDurationSec");
	horizontalLayout_7->addWidget(doubleSpinBox_holdPositionDurationSec);
	label = named(new QLabel(tab_holdPosition), "label");
	horizontalLayout_7->addWidget(label);
	tabWidget_goalType->addTab(tab_holdPosition, QString());
	verticalLayout->addWidget(tabWidget_goalType);

	// The trajectory section sits in its own titled group box below the tabs.
	groupBox_trajectory = named(new QGroupBox(form), "groupBox_trajectory");
	verticalLayout_4 = named(new QVBoxLayout(groupBox_trajectory), "verticalLayout_4");
	widget_trajectory = named(new RobotTrajectorySubcontroller(groupBox_trajectory), "widget_trajectory");
	verticalLayout_4->addWidget(widget_trajectory);
	verticalLayout->addWidget(groupBox_trajectory);

	line = named(new QFrame(form), "line");
	line->setFrameShape(QFrame::HLine);
	line->setFrameShadow(QFrame::Sunken);
	verticalLayout->addWidget(line);

	widget_guiProps = named(new RobotGuiPropsSubcontroller(form), "widget_guiProps");
	verticalLayout->addWidget(widget_guiProps);

	// retranslateUi dereferences every label and tab page, so it can run only after all of them
	// exist. The Cartesian tab is selected afterwards.
	retranslateUi(form);
	tabWidget_goalType->setCurrentIndex(0);
}

void Ui_RobotGoalSubcontroller::retranslateUi(QWidget* form)
{
	form->setWindowTitle(tr("Form"));
	label_2->setText(tr("Group:"));
	label_9->setText(tr("Transform:"));
	label_4->setText(tr("to"));
	// Each title is placed by indexOf on its page, so the titles stay right if the pages are
	// reordered in setupUi.
	tabWidget_goalType->setTabText(tabWidget_goalType->indexOf(tab_endEffector), tr("Cartesian Position"));
	tabWidget_goalType->setTabText(tabWidget_goalType->indexOf(tab_jointPositions), tr("Joint Position"));
	tabWidget_goalType->setTabText(tabWidget_goalType->indexOf(tab_groupState), tr("Group State"));
	tabWidget_goalType->setTabText(tabWidget_goalType->indexOf(tab_displacement), tr("Displacement"));
	checkBox_holdPositionLimitedDuration->setText(tr("End motion after"));
	label->setText(tr("seconds"));
	tabWidget_goalType->setTabText(tabWidget_goalType->indexOf(tab_holdPosition), tr("Hold"));
	groupBox_trajectory->setTitle(tr("Trajectory"));
}

}  // namespace Robotics
}  // namespace Kestrova
