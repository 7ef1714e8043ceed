#include "Source/ControlPanels/JointGoalSubcontroller.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "Host/Core/Log.h"
#include "Source/ControlPanels/JointSliderWidget.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotModel.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Visualization/GoalStateVisualization.h"

namespace Kestrova {
namespace Robotics {

namespace {

const char* const logCategory = "JointGoalSubcontroller";

}  // namespace

JointGoalSubcontroller::JointGoalSubcontroller(QWidget* parent)
	: QWidget(parent)
{}

JointGoalSubcontroller::~JointGoalSubcontroller()
{
	disconnectAll();
	// The rows are Qt children as well: each is taken out of the widget tree
	// before its shared owner deletes it, so it is destroyed exactly once.
	for (auto& row : m_rows)
		row->setParent(nullptr);
	m_rows.clear();
}

bool JointGoalSubcontroller::init(GoalStateVisualization* visualization)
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
	buildRows();
	onGroupChanged();
	// Connecting does not change the robot: the signal lives on a shared, const instance.
	auto instance = std::const_pointer_cast<RobotInstance>(m_visualization->robotInstance());
	instance->activeGroupChanged.connect(this, [this] { onGroupChanged(); });
	return true;
}

void JointGoalSubcontroller::buildRows()
{
	auto* layout = new QVBoxLayout();
	const auto& model = m_visualization->robotInstance()->model();
	const auto joints = model->mainGroup()->segments().joints(true);

	Eigen::VectorXd initial = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(joints.size()));
	if (auto goal = m_visualization->currentGoalState())
	{
		const Eigen::VectorXd& measured = goal->jointState.position.measured;
		// A goal of another length fills the rows it has and leaves the rest at 0.
		const Eigen::Index count = std::min(initial.size(), measured.size());
		initial.head(count) = measured.head(count);
	}

	for (size_t i = 0; i < joints.size(); ++i)
	{
		auto row = std::make_shared<JointSliderWidget>(joints[i], static_cast<int>(i), this);
		row->setValue(initial[static_cast<Eigen::Index>(i)]);
		connect(row.get(), &JointSliderWidget::valueChanged, this, &JointGoalSubcontroller::onValueChanged);
		layout->addWidget(row.get());
		m_nameToRow.emplace(joints[i]->name(), static_cast<int>(i));
		m_rows.push_back(std::move(row));
	}
	// The names take the same width in every row, so that the sliders line up.
	int labelWidth = 0;
	for (const auto& row : m_rows)
		labelWidth = std::max(labelWidth, row->findChild<QLabel*>(QStringLiteral("label_jointName"))->sizeHint().width());
	for (const auto& row : m_rows)
		row->findChild<QLabel*>(QStringLiteral("label_jointName"))->setMinimumWidth(labelWidth);
	setLayout(layout);
}

void JointGoalSubcontroller::setJointGoal(const Eigen::VectorXd& goal)
{
	for (Eigen::Index i = 0; i < goal.size() && i < static_cast<Eigen::Index>(m_rows.size()); ++i)
		m_rows[static_cast<size_t>(i)]->setValue(goal[i]);
}

void JointGoalSubcontroller::onValueChanged(int, double)
{
	JointPosition goal(static_cast<Eigen::Index>(m_rows.size()));
	for (size_t i = 0; i < m_rows.size(); ++i)
	{
		const auto& joint = m_rows[i]->joint();
		const std::string key = joint->mimics().value_or(joint->name());
		// A joint that mimics one without a row (not active, or not in the model)
		// keeps its own row's value rather than another joint's.
		auto found = m_nameToRow.find(key);
		const size_t source = found != m_nameToRow.end() ? static_cast<size_t>(found->second) : i;
		goal[static_cast<Eigen::Index>(i)] = m_rows[source]->value();
	}
	jointGoalChanged.emitSignal(goal);
}

void JointGoalSubcontroller::onGroupChanged()
{
	if (!m_visualization || !m_visualization->robotInstance())
		return;
	auto group = m_visualization->robotInstance()->activeGroup();
	if (!group)
		return;
	const auto segments = group->segments();
	for (auto& row : m_rows)
	{
		const auto& joint = row->joint();
		const bool inGroup = segments.find(joint->segment()) != segments.end();
		row->setEnabled(inGroup && !joint->mimics());
	}
}

}  // namespace Robotics
}  // namespace Kestrova
