/*
 * Fills the group-state page's list from the goal robot's active group and, on the button, builds
 * a joint goal from the chosen state. init binds one visualization and subscribes to active-group
 * changes, and onGroupChanged refills the combo box. goToGroupState looks the chosen name up
 * again, starts from the visualization's current goal and overwrites the joints the state gives.
 */
#include "Source/ControlPanels/GroupStateSubcontroller.h"

#include <QComboBox>
#include <QPushButton>

#include "Host/Core/Log.h"
#include "Source/ControlPanels/Ui_GroupStateSubcontroller.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotGroupState.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotModel.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Model/RobotTree.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Visualization/GoalStateVisualization.h"

namespace Kestrova {
namespace Robotics {

namespace {

const char* const logCategory = "GroupStateSubcontroller";

/// Group states keep the description's units (radians, metres); the model
/// measures prismatic joints in millimetres.
double toModelUnits(const RobotJoint& joint, double value)
{
	// Example: a prismatic value of 0.25 becomes 250; values of other joint types pass unchanged.
	return joint.type() == RobotJoint::Type::Prismatic ? value * 1000.0 : value;
}

}  // namespace

GroupStateSubcontroller::GroupStateSubcontroller(QWidget* parent)
	: QWidget(parent)
	, m_ui(std::make_unique<Ui_GroupStateSubcontroller>())
{
	m_ui->setupUi(this);
	connect(m_ui->pushButton, &QPushButton::clicked, this, &GroupStateSubcontroller::goToGroupState);
}

GroupStateSubcontroller::~GroupStateSubcontroller()
{
	disconnectAll();
}

bool GroupStateSubcontroller::init(GoalStateVisualization* visualization)
{
	if (m_visualization)
	{
		Log::log(Log::Error, logCategory, "Already initialized");
		return false;
	}
	if (!visualization || !visualization->robotInstance())
	{
		Log::log(Log::Error, logCategory, "Invalid goal");
		return false;
	}
	m_visualization = visualization;
	// Connecting does not change the robot: the signal lives on a shared, const instance.
	auto instance = std::const_pointer_cast<RobotInstance>(m_visualization->robotInstance());
	instance->activeGroupChanged.connect(this, [this] { onGroupChanged(); });
	// The list is filled once right away, since the signal reports only later changes.
	onGroupChanged();
	return true;
}

void GroupStateSubcontroller::onGroupChanged()
{
	if (!m_visualization || !m_visualization->robotInstance())
		return;
	auto group = m_visualization->robotInstance()->activeGroup();
	if (!group)
		return;
	auto states = group->states();
	if (!states || states->empty())
		return;
	// The list is cleared only after a non-empty state set is found, so a group without states
	// keeps the old entries.
	m_ui->comboBox->clear();
	for (const auto& [name, state] : *states)
		m_ui->comboBox->addItem(QString::fromStdString(state->name()));
}

void GroupStateSubcontroller::goToGroupState()
{
	if (!m_visualization)
		return;
	auto instance = m_visualization->robotInstance();
	if (!instance || !instance->model())
		return;
	// The text, not the index, identifies the state, so a list refilled in between still resolves
	// by name.
	const std::string stateName = m_ui->comboBox->currentText().toStdString();

	auto group = instance->activeGroup();
	if (!group)
	{
		Log::log(Log::Error, logCategory, "Invalid group selected");
		return;
	}
	auto states = group->states();
	std::optional<std::shared_ptr<const RobotGroupState>> state;
	if (states)
		state = states->item(stateName);
	// Both a missing result and a null state pointer count as no state.
	if (!state || !*state)
	{
		Log::log(Log::Error, logCategory, "Invalid state selected");
		return;
	}

	// These are the active joints of the whole model, not just the group, in model order, and
	// their count must match the goal's length.
	const auto joints = instance->model()->tree()->segments().joints(true);
	auto goalState = m_visualization->currentGoalState();
	if (!goalState || goalState->jointState.position.measured.size() != static_cast<Eigen::Index>(joints.size()))
	{
		// Without a goal of the model's size the joints the state leaves out have no value.
		Log::log(Log::Error, logCategory,
			"The goal robot has no goal of " + std::to_string(joints.size()) + " joints; the group state \"" + stateName +
				"\" was not applied");
		return;
	}

	// Starting from the current goal keeps every joint the state does not name at its present
	// value.
	Eigen::VectorXd goal = goalState->jointState.position.measured;
	const auto values = (*state)->jointPos();
	for (size_t i = 0; i < joints.size(); ++i)
	{
		// Joints are looked up by name, and only the first value of each listed joint is applied.
		auto found = values.find(joints[i]->name());
		// A joint listed without a value has nothing to apply.
		if (found == values.end() || found->second.empty())
			continue;
		goal[static_cast<Eigen::Index>(i)] = toModelUnits(*joints[i], found->second.front());
	}
	jointGoalSelected.emitSignal(goal);
}

}  // namespace Robotics
}  // namespace Kestrova
