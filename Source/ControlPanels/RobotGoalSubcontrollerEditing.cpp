// Setting the goal of the goal panel: from its pages, the manipulator, inverse
// kinematics or the current state; storing it, showing it and refreshing the pages.
#include "Source/ControlPanels/RobotGoalSubcontroller.h"

#include <QThread>

#include "Host/Core/Log.h"
#include "Source/Common/EndpointNames.h"
#include "Source/ControlPanels/CartesianGoalSubcontroller.h"
#include "Source/ControlPanels/JointGoalSubcontroller.h"
#include "Source/ControlPanels/RobotGoalSubcontrollerParts.h"
#include "Source/ControlPanels/RobotTrajectorySubcontroller.h"
#include "Source/ControlPanels/Ui_RobotGoalSubcontroller.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Source/Visualization/GoalStateVisualization.h"

namespace Kestrova {
namespace Robotics {

namespace {

using GoalPanel::logCategory;

// The warning of "Set to current" has always been logged under this spelling.
const char* const setToCurrentLogCategory = "RobotGoalSubController";

namespace GoalMath {

/// X's rotation and translation, given along the axes of F, expressed in the
/// coordinates in which F is given; F's translation plays no part.
Eigen::Isometry3d applyInOtherFrame(const Eigen::Isometry3d& X, const Eigen::Isometry3d& F)
{
	const Eigen::Matrix3d R = F.linear();
	Eigen::Isometry3d result = X;
	result.linear() = R * X.linear() * R.inverse();
	result.translation() = R * X.translation();
	return result;
}

}  // namespace GoalMath

std::unique_ptr<RobotState> jointGoalState(const std::shared_ptr<const RobotInstance>& instance, const Eigen::VectorXd& q)
{
	JointState jointState;
	jointState.position.measured = q;
	return std::make_unique<RobotState>(instance, jointState);
}

/// Whether a pose out of reach is to be reported now: always for a single
/// request, once per drag while the manipulator is dragged (`reported` is the
/// panel's flag, cleared when no drag lasts).
bool reportUnreachable(std::atomic<bool>& reported)
{
	return !reported.exchange(true);
}

}  // namespace

void RobotGoalSubcontroller::setGoalSilent(std::unique_ptr<RobotState> state)
{
	std::unique_ptr<RobotState> previous;
	{
		std::lock_guard<std::mutex> lock(m_goalMutex);
		previous = std::move(m_goalState);
		m_goalState = std::move(state);
	}
}

void RobotGoalSubcontroller::onNewGoalState(std::unique_ptr<RobotState> state)
{
	if (!state)
		return;
	const RobotState shown(*state);
	setGoalSilent(std::move(state));
	// The ghost and the goal-changed listeners run on the GUI thread, after the goal is stored.
	if (QThread::currentThread() == thread())
		m_visualization->setGoalState(shown);
	else
		m_handOver.post([this, shown] { m_visualization->setGoalState(shown); });
	updateInGUIThread(true);
}

void RobotGoalSubcontroller::updateInGUIThread(bool updateJointPanel)
{
	m_handOver.post([this, updateJointPanel] {
		if (!updateJointPanel)
			m_currentRefreshQueued.store(false);
		if (const auto ref_T_endpoint = srcRef_T_srcEndpoint(Source::Current, Source::Goal, std::nullopt))
			m_ui->widget_cartesian->setMatrix(*ref_T_endpoint);
		const Eigen::VectorXd q = goalJointPos();
		m_ui->widget_trajectory->setJointGoal(q);
		if (updateJointPanel)
			m_ui->widget_jointPosition->setJointGoal(q);
	});
}

void RobotGoalSubcontroller::onNewCurrentState()
{
	// During a motion every published state lands here (up to 1000 per second);
	// one queued refresh reads the latest state when it runs, so more add nothing.
	if (m_currentRefreshQueued.exchange(true))
		return;
	updateInGUIThread(false);
}

void RobotGoalSubcontroller::onNewJointGoal(Eigen::VectorXd q)
{
	if (!m_goalInstance)
		return;
	if (!m_goalInstance->validJointPosition(q))
	{
		Log::log(Log::Error, logCategory,
			"A joint goal with " + std::to_string(q.size()) + " values was refused: the robot has " +
				std::to_string(m_goalInstance->model()->numberOfJoints()) + " joints. The goal stays as it was.");
		return;
	}
	newJointGoal(q);
	onNewGoalState(jointGoalState(m_goalInstance, q));
}

void RobotGoalSubcontroller::onNewCartesianGoal(const Eigen::Isometry3d& world_T_endpoint)
{
	onNewRefCartesianGoal(world_T_endpoint, ReferenceFrame::World);
}

void RobotGoalSubcontroller::onNewRefCartesianGoal(const Eigen::Isometry3d& ref_T_endpoint, std::optional<ReferenceFrame> frame)
{
	if (!m_goalInstance)
		return;
	const auto world_T_ref = world_T_srcRef(Source::Current, frame);
	if (!world_T_ref)
	{
		Log::log(Log::Warning, logCategory,
			"The chosen reference frame has no pose in the robot's current state, so the Cartesian goal cannot be placed; "
			"the goal stays as it was. Choose another frame.");
		return;
	}
	const Eigen::Isometry3d world_T_endpoint = *world_T_ref * ref_T_endpoint;
	newCartesianGoal(world_T_endpoint);
	if (!m_dragging.load())
		m_unreachableReported.store(false);

	const auto group = m_goalInstance->activeGroup();
	if (group && group->endEffectors())
	{
		Log::log(Log::Error, logCategory,
			"The group \"" + group->name() +
				"\" is a gripper's group and takes no Cartesian goal; the goal stays as it was. Choose an arm group, or "
				"set the gripper's goal on the Joint Position or Group State tab.");
		return;
	}

	const std::string endpoint = currentEndpoint();
	const auto flange = m_goalInstance->model()->flangeName();
	Eigen::Isometry3d world_T_effector;
	if (endpoint == TCP_KESTROVA)
		world_T_effector = world_T_endpoint;
	else if (flange && endpoint == *flange)
		world_T_effector = world_T_endpoint * m_goalInstance->flange_T_effector();
	else
	{
		Log::log(Log::Error, "",
			"Endpoint " + endpoint + " is neither the flange nor the effector; this is not supported at the moment");
		return;
	}

	m_goalInstance->inverseKinematicsAsync(
		[this, handOver = m_handOver.handle(), endpoint](const std::optional<RobotInstance::IkResult>& result) {
			// A pose out of reach is reported also when the panel is gone meanwhile.
			bool reportOutOfReach = !result;
			handOver.runIfOpen([&] {
				if (result)
					onIKResult(*result);
				else
					reportOutOfReach = reportUnreachable(m_unreachableReported);
			});
			if (reportOutOfReach)
				Log::log(Log::Warning, logCategory,
					"No joint positions reach the requested pose of " + endpoint +
						"; the goal stays as it was. Choose a pose within the robot's reach.");
		},
		world_T_effector, goalJointPos());
}

void RobotGoalSubcontroller::onIKResult(Utils::Expected<Eigen::VectorXd, ErrorFrontEnd> result)
{
	if (!result)
	{
		if (reportUnreachable(m_unreachableReported))
			Log::log(Log::Warning, logCategory,
				"Inverse kinematics failed: " + result.error().message() + "; the goal stays as it was.");
		return;
	}
	onNewGoalState(jointGoalState(m_goalInstance, result.value()));
}

void RobotGoalSubcontroller::onDisplacementChanged(DisplacementGoalSubcontroller::Displacement d)
{
	const auto world_T_endpoint = world_T_srcEndpoint(Source::Current);
	const auto ref_T_translationFrame = srcRef_T_srcEndpoint(Source::Current, Source::Current, d.translationFrame);
	const auto ref_T_rotationFrame = srcRef_T_srcEndpoint(Source::Current, Source::Current, d.rotationFrame);
	if (!world_T_endpoint || !ref_T_translationFrame || !ref_T_rotationFrame)
	{
		Log::log(Log::Warning, logCategory,
			"The endpoint " + currentEndpoint() +
				" or a chosen frame has no pose in the robot's current state, so the displacement cannot be applied; the "
				"goal stays as it was.");
		return;
	}
	Eigen::Isometry3d translation = Eigen::Isometry3d::Identity();
	translation.translation() = d.transform.translation();
	Eigen::Isometry3d rotation = Eigen::Isometry3d::Identity();
	rotation.linear() = d.transform.linear();
	const Eigen::Isometry3d A_t = GoalMath::applyInOtherFrame(translation, ref_T_translationFrame->inverse(Eigen::Isometry));
	const Eigen::Isometry3d A_r = GoalMath::applyInOtherFrame(rotation, ref_T_rotationFrame->inverse(Eigen::Isometry));
	onNewCartesianGoal(*world_T_endpoint * A_t * A_r);
}

void RobotGoalSubcontroller::setGoalToCurrent()
{
	std::unique_ptr<RobotState> state;
	const auto last = m_stream ? m_stream->lastRobotState() : std::nullopt;
	if (last && m_goalInstance)
		// The goal is the current state on the goal robot.
		state = std::make_unique<RobotState>(
			m_goalInstance, last->jointState, last->cartesianFrames, last->deviceTimestamp, last->hostTimestamp);
	else if (m_goalInstance)
		state = std::make_unique<RobotState>(std::shared_ptr<const RobotInstance>(m_goalInstance));
	else
	{
		Log::log(Log::Warning, setToCurrentLogCategory, "No state nor model available");
		return;
	}
	onNewGoalState(std::move(state));
}

}  // namespace Robotics
}  // namespace Kestrova
