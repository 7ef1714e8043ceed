// The motion side of the goal panel: the goal "Go!" asks for, and the panel's
// state while a motion runs.
#include "Source/ControlPanels/RobotGoalSubcontroller.h"

#include <map>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QTabWidget>

#include "Host/Core/Log.h"
#include "Source/ControlPanels/RobotGoalSubcontrollerParts.h"
#include "Source/ControlPanels/Ui_RobotGoalSubcontroller.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Source/Visualization/GoalStateVisualization.h"

namespace Kestrova {
namespace Robotics {

namespace {

using GoalPanel::logCategory;

const char* const holdTabText = "Hold";

}  // namespace

void RobotGoalSubcontroller::relayMotionStatus()
{
	const auto statusEntry = m_stream->controlInterfaces.find("StatusInterface");
	if (statusEntry != m_stream->controlInterfaces.end())
		if (auto* status = dynamic_cast<StatusInterface*>(statusEntry->second))
		{
			// The driver emits these on its motion thread; the hand-over keeps them off a destroyed panel.
			auto relay = [this, handOver = m_handOver.handle()](void (RobotGoalSubcontroller::*handler)()) {
				handOver.runIfOpen([this, handler] { (this->*handler)(); });
			};
			status->motionStarted.connect(this, [relay] { relay(&RobotGoalSubcontroller::onMotionStarted); });
			status->motionFinished.connect(this, [relay] { relay(&RobotGoalSubcontroller::onMotionFinished); });
		}
}

void RobotGoalSubcontroller::setEditable(bool editable)
{
	m_handOver.post([this, editable] {
		// A gripper's group takes no Cartesian goal: its manipulator stays hidden
		// when a motion ends, as onGroupSelected left it.
		const auto group = m_goalInstance ? m_goalInstance->activeGroup() : nullptr;
		const bool gripper = group && group->endEffectors().has_value();
		m_visualization->setEditable(editable && !gripper);
		setEnabled(editable && m_goalInstance);
	});
}

void RobotGoalSubcontroller::onMotionStarted()
{
	setEditable(false);
	m_handOver.post([this] {
		m_visualization->hide(GoalStateVisualization::Components(GoalStateVisualization::ComponentsFlag::CoordinateSystem));
	});
	if (!m_stream)
		return;
	std::lock_guard<std::mutex> lock(m_streamConnectionMutex);
	if (m_streamConnection)
		m_streamConnection->disconnect();
	m_streamConnection = m_stream->signalOutput.connect(this, [this](std::shared_ptr<const StreamData>) { onNewCurrentState(); });
}

void RobotGoalSubcontroller::onMotionFinished()
{
	setEditable(true);
	m_handOver.post([this] {
		m_visualization->show(GoalStateVisualization::Components(GoalStateVisualization::ComponentsFlag::CoordinateSystem));
		if (const auto world_T_ref = world_T_srcRef(Source::Current, std::nullopt))
			m_visualization->setFramePos(*world_T_ref);
	});
	std::shared_ptr<SignalConnection> streamConnection;
	{
		std::lock_guard<std::mutex> lock(m_streamConnectionMutex);
		streamConnection = std::move(m_streamConnection);
	}
	if (streamConnection)
		streamConnection->disconnect();
}

std::unique_ptr<RobotGoalSubcontroller::Goal> RobotGoalSubcontroller::currentGoal() const
{
	QTabWidget* tabs = m_ui->tabWidget_goalType;
	if (tabs->tabText(tabs->currentIndex()) == QLatin1String(holdTabText))
	{
		auto hold = std::make_unique<HoldPositionGoal>();
		if (m_ui->checkBox_holdPositionLimitedDuration->isChecked())
			hold->duration = m_ui->doubleSpinBox_holdPositionDurationSec->value();
		return hold;
	}
	return currentMotionGoal();
}

std::unique_ptr<RobotGoalSubcontroller::MotionGoal> RobotGoalSubcontroller::currentMotionGoal() const
{
	const std::optional<RobotState> goal = lastSrcState(Source::Goal);
	if (!goal || !m_goalInstance)
	{
		Log::log(Log::Error, "", "Could not fetch current goal state");
		return nullptr;
	}
	const std::string effector = m_goalInstance->model()->endEffectorName();
	// The effector link stands at the model's own tool transform; an override
	// replaces that transform, as everywhere else the effector is placed (the
	// two agree with the plain override whenever the model's transform is the identity).
	Eigen::Isometry3d nominalEffector_T_effector = Eigen::Isometry3d::Identity();
	if (const auto override_ = m_goalInstance->flange_T_effector_override())
		nominalEffector_T_effector = m_goalInstance->model()->flange_T_effector().inverse(Eigen::Isometry) * *override_;
	std::map<std::string, Eigen::Isometry3d, std::less<std::string>> poses;
	for (const std::string& endpoint : activeGroupEndpoints())
	{
		std::optional<Eigen::Isometry3d> pose = goal->world_T_namedLink(endpoint);
		if (!pose)
		{
			Log::log(Log::Error, logCategory, "Missing endpoint: " + endpoint + " in current goal state");
			return nullptr;
		}
		if (endpoint == effector)
			*pose = *pose * nominalEffector_T_effector;
		poses.emplace(endpoint, *pose);
	}
	if (poses.empty())
	{
		Log::log(Log::Error, logCategory, "The active group has no endpoint, so the goal has no pose");
		return nullptr;
	}
	auto motion = std::make_unique<MotionGoal>();
	motion->jointPositions = goal->jointState.position.measured;
	motion->world_T_endpoint = poses.begin()->second;
	motion->endpoint = poses.begin()->first;
	return motion;
}

}  // namespace Robotics
}  // namespace Kestrova
