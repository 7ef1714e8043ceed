/*
 * Shows a robot's goal state in a 3D view and keeps its parts in step: a ghost robot posed at the
 * goal, a drag manipulator at one endpoint's goal pose, a frame marker and a cross at the goal's
 * TCP. setGoalState stores the goal under m_mutex, and drawAtState then poses the ghost, moves the
 * manipulator and hands the TCP-point move to the GUI thread. Dragging emits manipulatorMoved for
 * the owner to answer with a new goal; releasing snaps the manipulator back to the stored goal.
 * The instance's group, flange and base signals redraw from the stored goal, and init must run
 * before show and hide succeed.
 */
#include "Source/Visualization/GoalStateVisualization.h"

#include <stdexcept>

#include "Host/Render/GlInPlaneTransformer.h"
#include "Host/Render/GlMesh.h"
#include "Host/Render/GlRotationTransformer.h"
#include "Host/Render/GlTranslationTransformer.h"
#include "Host/Render/ImageView3D.h"
#include "Source/Common/ReferenceFrame.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotModel.h"
#include "Source/Model/RobotSegment.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Visualization/RobotMatrixTransformer.h"
#include "Source/Visualization/RobotVisualization.h"

namespace Kestrova {
namespace Robotics {

namespace {

/// Links of the active group are drawn in this solid colour, the others faintly.
const Eigen::Vector3f activeGroupColor(245.0f / 255.0f, 141.0f / 255.0f, 66.0f / 255.0f);
// Alpha of links outside the active group; with no active group every link gets it.
constexpr float inactiveLinkAlpha = 0.2f;

// Name of the active group's first endpoint; throws std::out_of_range when there is no active
// group or it has no endpoints.
std::string firstEndpoint(const RobotInstance& instance)
{
	const auto group = instance.activeGroup();
	const auto endpoints = group ? group->segments().endpoints() : std::vector<std::shared_ptr<const RobotSegment>>{};
	if (endpoints.empty())
		throw std::out_of_range("The active group '" + (group ? group->name() : std::string()) +
			"' has no endpoint to place the goal manipulator at; choose a planning group that contains links.");
	return endpoints.front()->name();
}

}  // namespace

// Without an instance, only the manipulator is created; the goal state, ghost, marker and point
// stay empty, and the other methods check for them.
GoalStateVisualization::GoalStateVisualization(const std::shared_ptr<const RobotInstance>& instance, Progress* progress)
	: m_instance(instance)
	, m_manipulator(std::make_unique<RobotMatrixTransformer>())
{
	if (!m_instance)
		return;
	// The endpoint first: a group without one fails before any mesh is loaded.
	m_endpoint = firstEndpoint(*m_instance);
	// The first goal is a state built from the instance itself.
	m_goalState.emplace(m_instance);
	m_ghost = std::make_unique<RobotVisualization>(m_instance, progress);

	// The instance is held as const, so connecting to its signals needs the cast.
	auto& observed = const_cast<RobotInstance&>(*m_instance);
	observed.activeGroupChanged.connect(this, [this] { onActiveGroupChanged(); });
	// A new flange_T_effector moves the TCP, so the goal pose for TCP_KESTROVA changes; a base
	// move only redraws and does not emit goalStateChanged.
	observed.flange_T_effectorChanged.connect(this, [this](const std::optional<Eigen::Isometry3d>&) {
		if (const auto goal = currentGoalState())
		{
			drawAtState(*goal, true);
			goalStateChanged(true);
		}
	});
	observed.world_T_baseChanged.connect(this, [this](const Eigen::Isometry3d&) {
		if (const auto goal = currentGoalState())
			drawAtState(*goal, true);
	});

	// The marker starts hidden and at the robot base, until setFramePos moves it or init shows it.
	auto marker = std::make_unique<GlCoordinateSystem>();
	marker->setScaling(100.0);
	marker->setVisible(false);
	m_coordinateSystem = std::make_unique<Interactive<GlCoordinateSystem, Manipulator>>(std::move(marker));
	setFramePos(m_instance->world_T_base());

	auto point = std::make_unique<GlPoint>();
	point->setShowPointsAsCrosses(true);
	m_tcpPoint = std::make_unique<Interactive<GlPoint, Manipulator>>(std::move(point));
}

GoalStateVisualization::~GoalStateVisualization()
{
	// Tasks still queued for the TCP point are dropped.
	m_handOver.close();
	// Objects are removed only if init added them to a view.
	if (ImageView3D* view = m_view.load())
	{
		if (m_markerAdded)
			view->removeInteractiveObject(m_coordinateSystem.get());
		if (m_pointAdded)
			view->removeInteractiveObject(m_tcpPoint.get());
	}
	// Slots capture this, so every connection is cut before the members they use go away.
	disconnectAll();
	m_manipulator->moved.disconnectAll();
	m_manipulator->stopped.disconnectAll();
}

void GoalStateVisualization::init(ImageView3D* view, bool show)
{
	m_view.store(view);
	m_manipulator->init(view, show);
	// The manipulator reports a 4x4 matrix; it is passed on as an isometry for the owner to turn
	// into a new goal.
	m_manipulator->moved.connect(this, [this](const Eigen::Matrix4d& matrix) { manipulatorMoved(Eigen::Isometry3d(matrix)); });
	// On release the manipulator snaps back to the stored goal first, so it rests where the
	// owner's last goal put it before manipulatorReleased is emitted.
	m_manipulator->stopped.connect(this, [this](const Eigen::Matrix4d&) {
		moveManipulatorToGoal();
		manipulatorReleased();
	});
	// Without a view or a ghost, only the manipulator is bound.
	if (!view || !m_ghost)
		return;

	// Everything is hidden while parts are attached, then shown when the flag asks for it.
	hide();
	m_ghost->setOutputView(view->volumeView());
	m_ghost->draw(false);
	// The || keeps a true from an earlier init, so the destructor still removes the object if a
	// later add returns false.
	m_markerAdded = view->addInteractiveObject(m_coordinateSystem.get()) || m_markerAdded;
	m_coordinateSystem->setVisible(true);
	m_pointAdded = view->addInteractiveObject(m_tcpPoint.get()) || m_pointAdded;
	m_tcpPoint->setVisible(true);

	if (show)
		this->show();
	if (const auto goal = currentGoalState())
	{
		drawAtState(*goal, true);
		goalStateChanged(true);
	}
	if (m_instance && m_instance->model() && m_instance->model()->guiProperties())
		setGuiProperties(m_instance->model()->guiProperties());
	// This also calls show(), so init ends with everything visible whatever the flag.
	onActiveGroupChanged();
}

void GoalStateVisualization::setGoalState(const RobotState& state)
{
	{
		// The lock covers only the copy; the drawing and the signal run without it.
		std::lock_guard<std::mutex> lock(m_mutex);
		m_goalState = state;
	}
	drawAtState(state, true);
	goalStateChanged(true);
}

std::optional<RobotState> GoalStateVisualization::currentGoalState() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_goalState;
}

void GoalStateVisualization::drawAtState(const RobotState& state, bool moveManipulator)
{
	if (m_ghost)
		m_ghost->setRobotState(state);
	if (moveManipulator)
		moveManipulatorToGoal();
	if (m_tcpPoint)
	{
		const auto world_T_tcp = world_T_TCP_current();
		if (!world_T_tcp)
			m_tcpPoint->setVisible(false);
		else
		{
			const Eigen::Vector3d position = world_T_tcp->translation();
			// Only the position is captured, so the task copies nothing from the goal state; it
			// applies the visibility that m_visible holds when the task runs.
			m_handOver.post([this, position] {
				m_tcpPoint->setVisible(false);
				m_tcpPoint->object()->setPoint(position);
				m_tcpPoint->setVisible(m_visible.load());
			});
		}
	}
	if (ImageView3D* view = m_view.load())
		view->requestUpdate();
}

std::optional<Eigen::Isometry3d> GoalStateVisualization::tcpOf(const RobotState& state) const
{
	// Example: with no flange pose in the state, or no instance, there is no TCP, and drawAtState
	// hides the point.
	const auto world_T_flange = state.world_T_refFrame(ReferenceFrame::Flange);
	if (!world_T_flange || !m_instance)
		return std::nullopt;
	return *world_T_flange * m_instance->flange_T_effector();
}

std::optional<Eigen::Isometry3d> GoalStateVisualization::goalOf(const RobotState& state, const std::string& endpoint) const
{
	if (endpoint == TCP_KESTROVA)
		return tcpOf(state);
	return state.world_T_namedLink(endpoint);
}

std::optional<Eigen::Isometry3d> GoalStateVisualization::world_T_TCP_current() const
{
	const auto goal = currentGoalState();
	if (!goal)
		return std::nullopt;
	return tcpOf(*goal);
}

std::optional<Eigen::Isometry3d> GoalStateVisualization::world_T_goal_current() const
{
	std::optional<RobotState> goal;
	std::string endpoint;
	{
		// Goal and endpoint are copied under one lock, so the pose is taken from a matching pair.
		std::lock_guard<std::mutex> lock(m_mutex);
		goal = m_goalState;
		endpoint = m_endpoint;
	}
	if (!goal)
		return std::nullopt;
	return goalOf(*goal, endpoint);
}

void GoalStateVisualization::moveManipulatorToGoal()
{
	if (const auto world_T_goal = world_T_goal_current())
		m_manipulator->setMatrix(*world_T_goal);
}

void GoalStateVisualization::setEndpoint(const std::string& endpoint)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_endpoint = endpoint;
	}
	moveManipulatorToGoal();
}

std::string GoalStateVisualization::endpoint() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_endpoint;
}

void GoalStateVisualization::setFramePos(const Eigen::Isometry3d& world_T_frame)
{
	if (m_coordinateSystem)
	{
		const bool visible = m_coordinateSystem->isVisible();
		m_coordinateSystem->setVisible(false);
		// The marker is hidden while its matrix changes, then given back its earlier visibility.
		m_coordinateSystem->setMatrix(world_T_frame.matrix());
		m_coordinateSystem->setVisible(visible);
	}
	setAxisAlignment(Eigen::Matrix3d(world_T_frame.rotation()));
}

void GoalStateVisualization::setAxisAlignment(const std::optional<Eigen::Matrix3d>& rotation)
{
	// Only parts whose object is an axis transformer take the direction; any other part is
	// skipped.
	for (const auto& part : m_manipulator->parts())
		if (auto* axisPart = dynamic_cast<GlAxisTransformerObject*>(part->glObject()))
			axisPart->setDirection(rotation);
	axisAlignmentChanged();
}

void GoalStateVisualization::setGuiProperties(const std::shared_ptr<const RobotGUIProperties>& properties)
{
	m_manipulator->setGuiProperties(properties);
}

void GoalStateVisualization::setEditable(bool editable)
{
	// The three handle kinds; the ghost, marker and TCP point keep their visibility.
	const Components handles = Components(ComponentsFlag::InPlane) | ComponentsFlag::Translation | ComponentsFlag::Rotation;
	if (editable)
		show(handles);
	else
		hide(handles);
}

bool GoalStateVisualization::show()
{
	// The manipulator goes first: if it refuses, nothing else is touched and m_visible keeps its
	// value.
	if (!m_manipulator->show())
		return false;
	if (m_ghost)
		m_ghost->show();
	if (m_tcpPoint)
		m_tcpPoint->setVisible(true);
	if (m_coordinateSystem)
		m_coordinateSystem->setVisible(true);
	m_visible.store(true);
	return true;
}

bool GoalStateVisualization::hide()
{
	if (!m_manipulator->hide())
		return false;
	if (m_ghost)
		m_ghost->hide();
	if (m_tcpPoint)
		m_tcpPoint->setVisible(false);
	if (m_coordinateSystem)
		m_coordinateSystem->setVisible(false);
	m_visible.store(false);
	return true;
}

bool GoalStateVisualization::show(Components components)
{
	setComponentsVisible(components, true);
	return true;
}

bool GoalStateVisualization::hide(Components components)
{
	setComponentsVisible(components, false);
	return true;
}

void GoalStateVisualization::setComponentsVisible(Components components, bool visible)
{
	if (components.testFlag(ComponentsFlag::Robot) && m_ghost)
		visible ? m_ghost->show() : m_ghost->hide();
	// typeTag is std::common_type<T>, whose ::type is T, so the lambda shows or hides every part
	// whose object is a T.
	auto setParts = [&](auto typeTag) {
		using PartType = typename decltype(typeTag)::type;
		for (const auto& part : m_manipulator->parts())
			if (dynamic_cast<PartType*>(part->glObject()))
				part->setVisible(visible);
	};
	if (components.testFlag(ComponentsFlag::InPlane))
		setParts(std::common_type<GlInPlaneTransformer>{});
	if (components.testFlag(ComponentsFlag::Rotation))
		setParts(std::common_type<GlRotationTransformer>{});
	if (components.testFlag(ComponentsFlag::Translation))
		setParts(std::common_type<GlTranslationTransformer>{});
	if (components.testFlag(ComponentsFlag::CoordinateSystem) && m_coordinateSystem)
		m_coordinateSystem->setVisible(visible);
	if (components.testFlag(ComponentsFlag::TcpPoint) && m_tcpPoint)
		m_tcpPoint->setVisible(visible);
	if (ImageView3D* view = m_view.load())
		view->requestUpdate();
}

void GoalStateVisualization::onActiveGroupChanged()
{
	if (!m_instance || !m_ghost)
		return;
	const auto group = m_instance->activeGroup();
	// With no active group the map is empty, so no link counts as active and all are drawn faint.
	const RobotSegmentMap segments = group ? group->segments() : RobotSegmentMap(RobotItemComparer(std::less<std::string>()));
	m_ghost->adjustMeshes([&segments](const std::string& linkName, GlMesh& mesh) {
		// Every mesh first gets the overlay depth bias and its vertex colours; links of the active
		// group then drop those colours for the solid orange at full alpha.
		mesh.setDepthBias(RobotVisualization::overlayDepthBias);
		mesh.setVertexColorsEnabled(true);
		if (segments.find(linkName) != segments.end())
		{
			mesh.setVertexColorsEnabled(false);
			mesh.setColor(activeGroupColor);
			mesh.setAlpha(1.0f);
		}
		else
			mesh.setAlpha(inactiveLinkAlpha);
	});
	show();
	if (const auto goal = currentGoalState())
		drawAtState(*goal, true);
}

}  // namespace Robotics
}  // namespace Kestrova
