// Where the goal panel's robots stand: their last states and the poses of their
// links, endpoints and reference frames.
#include "Source/ControlPanels/RobotGoalSubcontroller.h"

#include <QComboBox>

#include "Source/Common/EndpointNames.h"
#include "Source/ControlPanels/Ui_RobotGoalSubcontroller.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSegment.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

std::optional<RobotState> RobotGoalSubcontroller::lastSrcState(Source source) const
{
	switch (source)
	{
		case Source::Current:
			if (!m_stream)
				return std::nullopt;
			if (auto last = m_stream->lastRobotState())
				return last;
			if (m_goalInstance)
				return RobotState(std::shared_ptr<const RobotInstance>(m_goalInstance));
			return std::nullopt;
		case Source::Goal:
		{
			std::lock_guard<std::mutex> lock(m_goalMutex);
			if (m_goalState)
				return *m_goalState;
			return std::nullopt;
		}
	}
	return std::nullopt;
}

std::optional<Eigen::Isometry3d> RobotGoalSubcontroller::world_T_srcRef(Source source, std::optional<ReferenceFrame> frame) const
{
	const int chosen = m_ui->comboBox_frame->currentIndex();
	const ReferenceFrame used = frame ? *frame : (chosen < 0 ? ReferenceFrame::World : static_cast<ReferenceFrame>(chosen));
	const auto state = lastSrcState(source);
	if (!state)
		return std::nullopt;
	return state->world_T_refFrame(used);
}

std::optional<Eigen::Isometry3d> RobotGoalSubcontroller::world_T_srcLink(Source source, const std::string& link) const
{
	switch (source)
	{
		case Source::Current:
		{
			const auto last = m_stream ? m_stream->lastRobotState() : std::nullopt;
			return last ? last->world_T_namedLink(link) : std::nullopt;
		}
		case Source::Goal:
		{
			const auto goal = lastSrcState(Source::Goal);
			return goal ? goal->world_T_namedLink(link) : std::nullopt;
		}
	}
	return std::nullopt;
}

std::string RobotGoalSubcontroller::currentEndpoint() const
{
	const std::string chosen = m_ui->comboBox_endpoint->currentText().toStdString();
	if (!chosen.empty())
		return chosen;
	const auto endpoints = activeGroupEndpoints();
	return endpoints.empty() ? std::string() : endpoints.front();
}

std::optional<Eigen::Isometry3d> RobotGoalSubcontroller::world_T_srcTCP(Source source) const
{
	const auto world_T_flange = world_T_srcRef(source, ReferenceFrame::Flange);
	if (!world_T_flange || !m_goalInstance)
		return std::nullopt;
	return *world_T_flange * m_goalInstance->flange_T_effector();
}

std::optional<Eigen::Isometry3d> RobotGoalSubcontroller::world_T_srcEndpoint(Source source) const
{
	const std::string endpoint = currentEndpoint();
	if (endpoint == TCP_KESTROVA)
		return world_T_srcTCP(source);
	return world_T_srcLink(source, endpoint);
}

std::optional<Eigen::Isometry3d> RobotGoalSubcontroller::srcRef_T_srcEndpoint(
	Source refSource, Source endpointSource, std::optional<ReferenceFrame> frame) const
{
	const auto world_T_ref = world_T_srcRef(refSource, frame);
	const auto world_T_endpoint = world_T_srcEndpoint(endpointSource);
	if (!world_T_ref || !world_T_endpoint)
		return std::nullopt;
	return world_T_ref->inverse(Eigen::Isometry) * *world_T_endpoint;
}

Eigen::VectorXd RobotGoalSubcontroller::goalJointPos() const
{
	std::lock_guard<std::mutex> lock(m_goalMutex);
	return m_goalState ? m_goalState->jointState.position.measured : Eigen::VectorXd();
}

std::vector<std::string> RobotGoalSubcontroller::activeGroupEndpoints() const
{
	std::vector<std::string> names;
	const auto group = m_goalInstance ? m_goalInstance->activeGroup() : nullptr;
	if (!group)
		return names;
	for (const auto& segment : group->segments().endpoints())
		names.push_back(segment->name());
	return names;
}

}  // namespace Robotics
}  // namespace Kestrova
