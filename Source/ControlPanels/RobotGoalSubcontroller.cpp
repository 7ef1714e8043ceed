#include "Source/ControlPanels/RobotGoalSubcontroller.h"

#include <atomic>
#include <map>
#include <stdexcept>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QThread>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Host/Gui/QtHelpers.h"
#include "Host/Threading/RunOnMainThread.h"
#include "Source/Common/EndpointNames.h"
#include "Source/ControlPanels/CartesianGoalSubcontroller.h"
#include "Source/ControlPanels/GroupStateSubcontroller.h"
#include "Source/ControlPanels/JointGoalSubcontroller.h"
#include "Source/ControlPanels/RobotGuiPropsSubcontroller.h"
#include "Source/ControlPanels/RobotTrajectorySubcontroller.h"
#include "Source/ControlPanels/Ui_RobotGoalSubcontroller.h"
#include "Source/Model/RobotGUIProperties.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotModel.h"
#include "Source/Model/RobotSegment.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Source/Visualization/GoalStateVisualization.h"

namespace Kestrova {
namespace Robotics {

namespace {

const char* const logCategory = "RobotGoalSubcontroller";
// The warning of "Set to current" has always been logged under this spelling.
const char* const setToCurrentLogCategory = "RobotGoalSubController";
const char* const holdTabText = "Hold";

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

}  // namespace

/// Lets solver callbacks, stream callbacks and posted tasks reach the panel only
/// while it exists: the destructor clears the pointer under the mutex. Recursive,
/// because a callback holding it may lead (on the GUI thread) to another one.
struct RobotGoalSubcontroller::Guard
{
	std::recursive_mutex mutex;
	RobotGoalSubcontroller* panel = nullptr;
	/// The panel's connection to the stream's output during a motion.
	std::shared_ptr<SignalConnection> streamConnection;
	/// Whether a refresh for a new current state is queued and not yet run.
	std::atomic<bool> currentRefreshQueued{false};
	/// A drag of the manipulator asks for a pose at every mouse move: while one
	/// lasts, a pose out of reach is reported once. Set on the GUI thread, read
	/// by the solver's callbacks.
	std::atomic<bool> dragging{false};
	std::atomic<bool> unreachableReported{false};
};

namespace {

/// Whether a pose out of reach is to be reported now: always for a single
/// request, once per drag while the manipulator is dragged (`reported` is the
/// panel's flag, null once the panel is gone).
bool reportUnreachable(std::atomic<bool>* reported)
{
	return !reported || !reported->exchange(true);
}

}  // namespace

RobotGoalSubcontroller::RobotGoalSubcontroller(RobotStateStream* stream, ImageView3D* view, QWidget* parent, Progress* progress)
	: QWidget(parent)
	, m_stream(stream)
	, m_ui(std::make_unique<Ui_RobotGoalSubcontroller>())
	, m_guard(std::make_shared<Guard>())
{
	m_guard->panel = this;
	qRegisterMetaType<Eigen::Isometry3d>("isom3");
	qRegisterMetaType<std::vector<double>>("std::vector<double>");
	qRegisterMetaType<Eigen::VectorXd>("Kestrova::Robotics::JointPosition");
	m_ui->setupUi(this);

	const std::shared_ptr<RobotInstance> streamInstance = m_stream ? m_stream->robotInstance() : nullptr;
	if (!streamInstance || !streamInstance->model())
	{
		// Nothing to set a goal for: the panel stays, disabled, so that its owner's layout holds.
		Log::log(Log::Error, logCategory,
			"The goal panel needs a robot stream with a robot model; none was given, so goals cannot be set. Start the "
			"stream, then open the panel again.");
		m_visualization = std::make_unique<GoalStateVisualization>(nullptr, progress);
		m_visualization->init(view, false);
		setEnabled(false);
		return;
	}

	m_goalInstance = std::make_shared<RobotInstance>(streamInstance->model());
	m_goalInstance->set_flange_T_effector_override(streamInstance->flange_T_effector_override());
	m_goalInstance->set_world_T_base(streamInstance->world_T_base());

	std::weak_ptr<RobotInstance> weakGoal = m_goalInstance;
	m_worldTBaseCoupling = streamInstance->world_T_baseChanged.connect([weakGoal](Eigen::Isometry3d world_T_base) {
		if (const auto goal = weakGoal.lock())
			goal->set_world_T_base(world_T_base);
	});
	m_overrideCoupling =
		streamInstance->flange_T_effectorChanged.connect([weakGoal](std::optional<Eigen::Isometry3d> flange_T_effector) {
			if (const auto goal = weakGoal.lock())
				goal->set_flange_T_effector_override(flange_T_effector);
		});

	m_goalInstance->flange_T_effectorChanged.connect(this, [this](std::optional<Eigen::Isometry3d>) {
		// The combo box is read on the GUI thread, whichever thread changed the override.
		post([](RobotGoalSubcontroller& panel) { panel.onEndpointSelected(panel.m_ui->comboBox_endpoint->currentText()); });
	});
	m_goalInstance->world_T_baseChanged.connect(this, [this](Eigen::Isometry3d) { onNewCurrentState(); });

	try
	{
		m_visualization = std::make_unique<GoalStateVisualization>(m_goalInstance, progress);
	}
	catch (const std::out_of_range&)
	{
		const auto group = m_goalInstance->activeGroup();
		Log::log(Log::Error, logCategory,
			"The planning group \"" + (group ? group->name() : std::string()) +
				"\" has no endpoint, so its goal cannot be shown or edited. Choose a model whose planning group has links.");
		m_visualization = std::make_unique<GoalStateVisualization>(nullptr, progress);
		m_visualization->init(view, false);
		m_goalInstance->flange_T_effectorChanged.disconnectAll();
		m_goalInstance->world_T_baseChanged.disconnectAll();
		setEnabled(false);
		return;
	}
	m_visualization->init(view, true);
	m_visualization->manipulatorMoved.connect(this, [this](Eigen::Isometry3d world_T_endpoint) {
		m_guard->dragging.store(true);
		onNewCartesianGoal(world_T_endpoint);
	});
	m_visualization->manipulatorReleased.connect(this, [this] {
		m_guard->dragging.store(false);
		m_guard->unreachableReported.store(false);
	});

	m_ui->widget_cartesian->goalMatrixChanged.connect(
		this, [this](Eigen::Isometry3d ref_T_endpoint) { onNewRefCartesianGoal(ref_T_endpoint, std::nullopt); });
	m_ui->widget_cartesian->setToCurrentRequested.connect(this, [this] { setGoalToCurrent(); });

	m_ui->widget_jointPosition->init(m_visualization.get());
	m_ui->widget_jointPosition->jointGoalChanged.connect(this, [this](JointPosition q) { onNewJointGoal(q); });

	m_ui->widget_trajectory->init(m_stream, view);
	m_ui->widget_trajectory->jointGoalProposed.connect(this, [this](Eigen::VectorXd q) { onNewJointGoal(q); });
	QtHelpers::makeExpandable(m_ui->groupBox_trajectory);
	m_ui->groupBox_trajectory->hide();

	m_ui->widget_groupState->init(m_visualization.get());
	m_ui->widget_groupState->jointGoalSelected.connect(this, [this](JointPosition q) { onNewJointGoal(q); });

	m_ui->widget_displacement->displacementChanged.connect(
		this, [this](DisplacementGoalSubcontroller::Displacement d) { onDisplacementChanged(d); });

	m_ui->widget_guiProps->setGuiProperties(m_goalInstance->model()->guiProperties());
	connect(m_ui->widget_guiProps, &RobotGuiPropsSubcontroller::guiPropsChanged, this,
		[this] { m_visualization->setGuiProperties(m_ui->widget_guiProps->guiProperties()); });

	for (const auto& [name, group] : m_goalInstance->model()->groups())
		m_ui->comboBox_group->addItem(QString::fromStdString(name));
	if (const auto active = m_goalInstance->activeGroup())
		m_ui->comboBox_group->setCurrentText(QString::fromStdString(active->name()));
	connect(m_ui->comboBox_group, &QComboBox::currentTextChanged, this, &RobotGoalSubcontroller::onGroupSelected);

	fillFrameChooser();
	connect(m_ui->comboBox_frame, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
		[this](int index) { onReferenceFrameChanged(static_cast<ReferenceFrame>(index)); });

	connect(m_ui->comboBox_endpoint, &QComboBox::currentTextChanged, this, &RobotGoalSubcontroller::onEndpointSelected);

	m_visualization->goalStateChanged.connect(this, [this](bool) { goalChanged(); });
	m_visualization->axisAlignmentChanged.connect(this, [this] { goalChanged(); });

	const auto statusEntry = m_stream->controlInterfaces.find("StatusInterface");
	if (statusEntry != m_stream->controlInterfaces.end())
		if (auto* status = dynamic_cast<StatusInterface*>(statusEntry->second))
		{
			std::weak_ptr<Guard> weakGuard = m_guard;
			// The driver emits these on its motion thread; the guard keeps them off a destroyed panel.
			auto relay = [weakGuard](void (RobotGoalSubcontroller::*handler)()) {
				const auto guard = weakGuard.lock();
				if (!guard)
					return;
				std::lock_guard<std::recursive_mutex> lock(guard->mutex);
				if (guard->panel)
					(guard->panel->*handler)();
			};
			status->motionStarted.connect(this, [relay] { relay(&RobotGoalSubcontroller::onMotionStarted); });
			status->motionFinished.connect(this, [relay] { relay(&RobotGoalSubcontroller::onMotionFinished); });
		}

	setGoalToCurrent();
	if (const auto active = m_goalInstance->activeGroup())
		onGroupSelected(QString::fromStdString(active->name()));
}

RobotGoalSubcontroller::~RobotGoalSubcontroller()
{
	std::shared_ptr<SignalConnection> streamConnection;
	{
		std::lock_guard<std::recursive_mutex> lock(m_guard->mutex);
		m_guard->panel = nullptr;
		streamConnection = std::move(m_guard->streamConnection);
	}
	if (streamConnection)
		streamConnection->disconnect();
	disconnectAll();
	if (m_worldTBaseCoupling)
		m_worldTBaseCoupling->disconnect();
	if (m_overrideCoupling)
		m_overrideCoupling->disconnect();
	// The embedded pages hold the visualization, so the form's widgets go before it.
	qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
	m_ui.reset();
	m_visualization.reset();
}

void RobotGoalSubcontroller::post(std::function<void(RobotGoalSubcontroller&)> task) const
{
	std::weak_ptr<Guard> weakGuard = m_guard;
	// Posted tasks and the destructor both run on the GUI thread, so a panel found here lives until the task returns.
	QtHelpers::runOnMainThread([weakGuard, task = std::move(task)] {
		const auto guard = weakGuard.lock();
		RobotGoalSubcontroller* panel = nullptr;
		if (guard)
		{
			std::lock_guard<std::recursive_mutex> lock(guard->mutex);
			panel = guard->panel;
		}
		if (panel)
			task(*panel);
	});
}

void RobotGoalSubcontroller::showAll()
{
	m_visualization->show();
	QWidget::show();
}

void RobotGoalSubcontroller::hideAll()
{
	m_visualization->hide();
	QWidget::hide();
}

void RobotGoalSubcontroller::setEditable(bool editable)
{
	post([editable](RobotGoalSubcontroller& panel) {
		// A gripper's group takes no Cartesian goal: its manipulator stays hidden
		// when a motion ends, as onGroupSelected left it.
		const auto group = panel.m_goalInstance ? panel.m_goalInstance->activeGroup() : nullptr;
		const bool gripper = group && group->endEffectors().has_value();
		panel.m_visualization->setEditable(editable && !gripper);
		panel.setEnabled(editable && panel.m_goalInstance);
	});
}

GoalStateVisualization* RobotGoalSubcontroller::goalStateVisualization() const
{
	return m_visualization.get();
}

void RobotGoalSubcontroller::configure(const Properties* properties)
{
	Configurable::configure(properties);
	auto guiProperties = std::make_shared<RobotGUIProperties>();
	guiProperties->configure(properties);
	m_ui->widget_guiProps->setGuiProperties(guiProperties);
	m_visualization->setGuiProperties(guiProperties);
	m_ui->widget_trajectory->configure(properties);
}

void RobotGoalSubcontroller::configuration(Properties* properties) const
{
	Configurable::configuration(properties);
	if (const auto guiProperties = m_ui->widget_guiProps->guiProperties())
		guiProperties->configuration(properties);
	m_ui->widget_trajectory->configuration(properties);
}

void RobotGoalSubcontroller::onGroupSelected(const QString& name)
{
	if (!m_goalInstance)
		return;
	RobotState* goalState = nullptr;
	{
		std::lock_guard<std::mutex> lock(m_goalMutex);
		goalState = m_goalState.get();
	}
	m_goalInstance->setActiveGroup(name.toStdString(), goalState);

	const std::vector<std::string> endpoints = activeGroupEndpoints();
	const bool hasFlange = m_goalInstance->model()->flangeName().has_value();
	QComboBox* endpointChooser = m_ui->comboBox_endpoint;
	endpointChooser->blockSignals(true);
	endpointChooser->clear();
	for (const std::string& endpoint : endpoints)
		endpointChooser->addItem(QString::fromStdString(endpoint));
	if (hasFlange)
		endpointChooser->addItem(QString::fromStdString(TCP_KESTROVA));
	endpointChooser->blockSignals(false);
	if (hasFlange)
		endpointChooser->setCurrentText(QString::fromStdString(TCP_KESTROVA));
	else
		// The first endpoint is shown as chosen, so the manipulator goes there too.
		onEndpointSelected(endpointChooser->currentText());

	const auto group = m_goalInstance->activeGroup();
	const bool gripper = group && group->endEffectors().has_value();
	m_ui->tab_endEffector->setEnabled(!gripper);
	m_visualization->setEditable(!gripper);
}

void RobotGoalSubcontroller::fillFrameChooser()
{
	QComboBox* frames = m_ui->comboBox_frame;
	frames->addItem(QString::fromStdString(ReferenceFrameNames.at(ReferenceFrame::World)));
	frames->addItem(QString::fromStdString(ReferenceFrameNames.at(ReferenceFrame::Base)));
	const auto current = lastSrcState(Source::Current);
	if (!current)
		return;
	auto* model = qobject_cast<QStandardItemModel*>(frames->model());
	for (const ReferenceFrame frame : {ReferenceFrame::Flange, ReferenceFrame::Effector})
	{
		frames->addItem(QString::fromStdString(ReferenceFrameNames.at(frame)));
		if (current->world_T_refFrame(frame))
			continue;
		if (QStandardItem* item = model ? model->item(frames->count() - 1) : nullptr)
			item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
	}
}

void RobotGoalSubcontroller::onMotionStarted()
{
	setEditable(false);
	post([](RobotGoalSubcontroller& panel) {
		panel.m_visualization->hide(GoalStateVisualization::Components(GoalStateVisualization::ComponentsFlag::CoordinateSystem));
	});
	if (!m_stream)
		return;
	std::lock_guard<std::recursive_mutex> lock(m_guard->mutex);
	if (m_guard->streamConnection)
		m_guard->streamConnection->disconnect();
	m_guard->streamConnection =
		m_stream->signalOutput.connect(this, [this](std::shared_ptr<const StreamData>) { onNewCurrentState(); });
}

void RobotGoalSubcontroller::onMotionFinished()
{
	setEditable(true);
	post([](RobotGoalSubcontroller& panel) {
		panel.m_visualization->show(GoalStateVisualization::Components(GoalStateVisualization::ComponentsFlag::CoordinateSystem));
		if (const auto world_T_ref = panel.world_T_srcRef(Source::Current, std::nullopt))
			panel.m_visualization->setFramePos(*world_T_ref);
	});
	std::shared_ptr<SignalConnection> streamConnection;
	{
		std::lock_guard<std::recursive_mutex> lock(m_guard->mutex);
		streamConnection = std::move(m_guard->streamConnection);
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
		post([shown](RobotGoalSubcontroller& panel) { panel.m_visualization->setGoalState(shown); });
	updateInGUIThread(true);
}

void RobotGoalSubcontroller::updateInGUIThread(bool updateJointPanel)
{
	post([updateJointPanel](RobotGoalSubcontroller& panel) {
		if (!updateJointPanel)
			panel.m_guard->currentRefreshQueued.store(false);
		if (const auto ref_T_endpoint = panel.srcRef_T_srcEndpoint(Source::Current, Source::Goal, std::nullopt))
			panel.m_ui->widget_cartesian->setMatrix(*ref_T_endpoint);
		const Eigen::VectorXd q = panel.goalJointPos();
		panel.m_ui->widget_trajectory->setJointGoal(q);
		if (updateJointPanel)
			panel.m_ui->widget_jointPosition->setJointGoal(q);
	});
}

void RobotGoalSubcontroller::onNewCurrentState()
{
	// During a motion every published state lands here (up to 1000 per second);
	// one queued refresh reads the latest state when it runs, so more add nothing.
	if (m_guard->currentRefreshQueued.exchange(true))
		return;
	updateInGUIThread(false);
}

void RobotGoalSubcontroller::onEndpointSelected(const QString& name)
{
	m_visualization->setEndpoint(name.toStdString());
	if (const auto ref_T_endpoint = srcRef_T_srcEndpoint(Source::Current, Source::Goal, std::nullopt))
		m_ui->widget_cartesian->setMatrix(*ref_T_endpoint);
}

void RobotGoalSubcontroller::onReferenceFrameChanged(ReferenceFrame frame)
{
	if (const auto world_T_ref = world_T_srcRef(Source::Current, frame))
		m_visualization->setFramePos(*world_T_ref);
	if (const auto ref_T_endpoint = srcRef_T_srcEndpoint(Source::Current, Source::Goal, frame))
		m_ui->widget_cartesian->setMatrix(*ref_T_endpoint);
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
	if (!m_guard->dragging.load())
		m_guard->unreachableReported.store(false);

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

	std::weak_ptr<Guard> weakGuard = m_guard;
	m_goalInstance->inverseKinematicsAsync(
		[weakGuard, endpoint](const std::optional<RobotInstance::IkResult>& result) {
			const auto guard = weakGuard.lock();
			if (!result)
			{
				if (reportUnreachable(guard ? &guard->unreachableReported : nullptr))
					Log::log(Log::Warning, logCategory,
						"No joint positions reach the requested pose of " + endpoint +
							"; the goal stays as it was. Choose a pose within the robot's reach.");
				return;
			}
			if (!guard)
				return;
			std::lock_guard<std::recursive_mutex> lock(guard->mutex);
			if (guard->panel)
				guard->panel->onIKResult(*result);
		},
		world_T_effector, goalJointPos());
}

void RobotGoalSubcontroller::onIKResult(Utils::Expected<Eigen::VectorXd, ErrorFrontEnd> result)
{
	if (!result)
	{
		if (reportUnreachable(&m_guard->unreachableReported))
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
