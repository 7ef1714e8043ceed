// Building the goal panel, wiring its pages, its choosers of group, endpoint and
// reference frame, and its lifetime. Setting the goal is in
// RobotGoalSubcontrollerEditing.cpp, the poses it is read in are in
// RobotGoalSubcontrollerPoses.cpp, the motion side in RobotGoalSubcontrollerMotion.cpp.
#include "Source/ControlPanels/RobotGoalSubcontroller.h"

#include <stdexcept>

#include <QComboBox>
#include <QGroupBox>
#include <QStandardItemModel>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Host/Gui/QtHelpers.h"
#include "Source/Common/EndpointNames.h"
#include "Source/ControlPanels/CartesianGoalSubcontroller.h"
#include "Source/ControlPanels/GroupStateSubcontroller.h"
#include "Source/ControlPanels/JointGoalSubcontroller.h"
#include "Source/ControlPanels/RobotGoalSubcontrollerParts.h"
#include "Source/ControlPanels/RobotGuiPropsSubcontroller.h"
#include "Source/ControlPanels/RobotTrajectorySubcontroller.h"
#include "Source/ControlPanels/Ui_RobotGoalSubcontroller.h"
#include "Source/Model/RobotGUIProperties.h"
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

// Registers these types with Qt's meta-type system under the given names, so that queued signals
// and QVariant can carry them; the constructor calls it for every panel, and registering a type
// again is allowed.
void registerMetaTypes()
{
	qRegisterMetaType<Eigen::Isometry3d>("isom3");
	qRegisterMetaType<std::vector<double>>("std::vector<double>");
	qRegisterMetaType<Eigen::VectorXd>("Kestrova::Robotics::JointPosition");
}

}  // namespace

RobotGoalSubcontroller::RobotGoalSubcontroller(RobotStateStream* stream, ImageView3D* view, QWidget* parent, Progress* progress)
	: QWidget(parent)
	, m_stream(stream)
	, m_ui(std::make_unique<Ui_RobotGoalSubcontroller>())
{
	registerMetaTypes();
	m_ui->setupUi(this);

	// A null stream, a stream without an instance and an instance without a model all lead to the
	// same disabled panel.
	const std::shared_ptr<RobotInstance> streamInstance = m_stream ? m_stream->robotInstance() : nullptr;
	if (!streamInstance || !streamInstance->model())
	{
		// Nothing to set a goal for: the panel stays, disabled, so that its owner's layout holds.
		Log::log(Log::Error, logCategory,
			"The goal panel needs a robot stream with a robot model; none was given, so goals cannot be set. Start the "
			"stream, then open the panel again.");
		disableWithoutGoal(view, progress);
		return;
	}

	// The order matters: the visualization takes the goal instance, the pages are initialised with
	// the visualization, and the goal is set to current only once all listeners are connected.
	createGoalInstance(streamInstance);
	followGoalInstance();
	// On failure the panel has already been disabled and its goal-instance listeners removed, so
	// nothing more is wired.
	if (!createVisualization(view, progress))
		return;
	connectManipulator();
	connectPages(view);
	setUpChoosers();
	m_visualization->goalStateChanged.connect(this, [this](bool) { goalChanged(); });
	m_visualization->axisAlignmentChanged.connect(this, [this] { goalChanged(); });
	relayMotionStatus();

	setGoalToCurrent();
	// setUpChoosers selected the active group before connecting the group combo box, so this call
	// fills the endpoint chooser for it.
	if (const auto active = m_goalInstance->activeGroup())
		onGroupSelected(QString::fromStdString(active->name()));
}

void RobotGoalSubcontroller::disableWithoutGoal(ImageView3D* view, Progress* progress)
{
	// The visualization gets no instance but still exists, so showAll, hideAll and
	// goalStateVisualization keep working on the disabled panel.
	m_visualization = std::make_unique<GoalStateVisualization>(nullptr, progress);
	m_visualization->init(view, false);
	setEnabled(false);
}

void RobotGoalSubcontroller::createGoalInstance(const std::shared_ptr<RobotInstance>& streamInstance)
{
	// The goal robot shares the stream's model; placement and override are copied once here and
	// kept in step by the two couplings below.
	m_goalInstance = std::make_shared<RobotInstance>(streamInstance->model());
	m_goalInstance->set_flange_T_effector_override(streamInstance->flange_T_effector_override());
	m_goalInstance->set_world_T_base(streamInstance->world_T_base());

	// The couplings capture only a weak pointer, so the stream instance never keeps the goal robot
	// alive, and a signal that fires after the goal robot is gone does nothing.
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
}

void RobotGoalSubcontroller::followGoalInstance()
{
	// After an override change, re-running the endpoint selection points the visualization at the
	// endpoint again and refreshes the Cartesian page.
	m_goalInstance->flange_T_effectorChanged.connect(this, [this](std::optional<Eigen::Isometry3d>) {
		// The combo box is read on the GUI thread, whichever thread changed the override.
		m_handOver.post([this] { onEndpointSelected(m_ui->comboBox_endpoint->currentText()); });
	});
	m_goalInstance->world_T_baseChanged.connect(this, [this](Eigen::Isometry3d) { onNewCurrentState(); });
}

bool RobotGoalSubcontroller::createVisualization(ImageView3D* view, Progress* progress)
{
	try
	{
		// The visualization's std::out_of_range is taken to mean that the active group has no
		// endpoint.
		m_visualization = std::make_unique<GoalStateVisualization>(m_goalInstance, progress);
	}
	catch (const std::out_of_range&)
	{
		const auto group = m_goalInstance->activeGroup();
		Log::log(Log::Error, logCategory,
			"The planning group \"" + (group ? group->name() : std::string()) +
				"\" has no endpoint, so its goal cannot be shown or edited. Choose a model whose planning group has links.");
		disableWithoutGoal(view, progress);
		// These remove the listeners that followGoalInstance connected; the couplings sit on the
		// stream instance's signals and stay, so the goal robot still follows the stream.
		m_goalInstance->flange_T_effectorChanged.disconnectAll();
		m_goalInstance->world_T_baseChanged.disconnectAll();
		return false;
	}
	m_visualization->init(view, true);
	return true;
}

void RobotGoalSubcontroller::connectManipulator()
{
	m_visualization->manipulatorMoved.connect(this, [this](Eigen::Isometry3d world_T_endpoint) {
		// The flag is set before the request, so solver callbacks for this pose already see the
		// drag.
		m_dragging.store(true);
		onNewCartesianGoal(world_T_endpoint);
	});
	m_visualization->manipulatorReleased.connect(this, [this] {
		m_dragging.store(false);
		// Clearing both lets the next drag report an unreachable pose once again.
		m_unreachableReported.store(false);
	});
}

void RobotGoalSubcontroller::connectPages(ImageView3D* view)
{
	m_ui->widget_cartesian->goalMatrixChanged.connect(
		this, [this](Eigen::Isometry3d ref_T_endpoint) { onNewRefCartesianGoal(ref_T_endpoint, std::nullopt); });
	m_ui->widget_cartesian->setToCurrentRequested.connect(this, [this] { setGoalToCurrent(); });

	// The pages hold the raw visualization pointer; the destructor deletes them before the
	// visualization for that reason.
	m_ui->widget_jointPosition->init(m_visualization.get());
	m_ui->widget_jointPosition->jointGoalChanged.connect(this, [this](JointPosition q) { onNewJointGoal(q); });

	m_ui->widget_trajectory->init(m_stream, view);
	m_ui->widget_trajectory->jointGoalProposed.connect(this, [this](Eigen::VectorXd q) { onNewJointGoal(q); });
	QtHelpers::makeExpandable(m_ui->groupBox_trajectory);
	// The trajectory section starts hidden.
	m_ui->groupBox_trajectory->hide();

	m_ui->widget_groupState->init(m_visualization.get());
	m_ui->widget_groupState->jointGoalSelected.connect(this, [this](JointPosition q) { onNewJointGoal(q); });

	m_ui->widget_displacement->displacementChanged.connect(
		this, [this](DisplacementGoalSubcontroller::Displacement d) { onDisplacementChanged(d); });

	// The page starts from the model's own GUI properties; each change it reports goes to the
	// visualization.
	m_ui->widget_guiProps->setGuiProperties(m_goalInstance->model()->guiProperties());
	connect(m_ui->widget_guiProps, &RobotGuiPropsSubcontroller::guiPropsChanged, this,
		[this] { m_visualization->setGuiProperties(m_ui->widget_guiProps->guiProperties()); });
}

void RobotGoalSubcontroller::setUpChoosers()
{
	for (const auto& [name, group] : m_goalInstance->model()->groups())
		m_ui->comboBox_group->addItem(QString::fromStdString(name));
	if (const auto active = m_goalInstance->activeGroup())
		m_ui->comboBox_group->setCurrentText(QString::fromStdString(active->name()));
	// Connected after setCurrentText, so filling and preselecting the group does not call
	// onGroupSelected.
	connect(m_ui->comboBox_group, &QComboBox::currentTextChanged, this, &RobotGoalSubcontroller::onGroupSelected);

	fillFrameChooser();
	// The combo box index is taken as the ReferenceFrame value, so fillFrameChooser's item order
	// must follow the enum's order.
	connect(m_ui->comboBox_frame, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
		[this](int index) { onReferenceFrameChanged(static_cast<ReferenceFrame>(index)); });

	connect(m_ui->comboBox_endpoint, &QComboBox::currentTextChanged, this, &RobotGoalSubcontroller::onEndpointSelected);
}

RobotGoalSubcontroller::~RobotGoalSubcontroller()
{
	// Closing the hand-over first, which waits for a callback in flight, means no posted task,
	// solver result or motion callback runs during the teardown below.
	m_handOver.close();
	// The connection is moved out under the lock and disconnected after it is released, so the
	// mutex is not held while disconnecting.
	std::shared_ptr<SignalConnection> streamConnection;
	{
		std::lock_guard<std::mutex> lock(m_streamConnectionMutex);
		streamConnection = std::move(m_streamConnection);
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
	// The form goes only after its widgets have been deleted, and the visualization last, once no
	// page can reach it.
	m_ui.reset();
	m_visualization.reset();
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

GoalStateVisualization* RobotGoalSubcontroller::goalStateVisualization() const
{
	return m_visualization.get();
}

void RobotGoalSubcontroller::configure(const Properties* properties)
{
	Configurable::configure(properties);
	// A fresh set of GUI properties built from the configuration replaces the model's; the page
	// and the visualization receive the same object.
	auto guiProperties = std::make_shared<RobotGUIProperties>();
	guiProperties->configure(properties);
	m_ui->widget_guiProps->setGuiProperties(guiProperties);
	m_visualization->setGuiProperties(guiProperties);
	m_ui->widget_trajectory->configure(properties);
}

void RobotGoalSubcontroller::configuration(Properties* properties) const
{
	Configurable::configuration(properties);
	// The page may have no properties; then only the trajectory section's settings are written.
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
	// The goal state, possibly null, is handed over so that the instance can take the new group's
	// joints from it.
	m_goalInstance->setActiveGroup(name.toStdString(), goalState);

	const std::vector<std::string> endpoints = activeGroupEndpoints();
	const bool hasFlange = m_goalInstance->model()->flangeName().has_value();
	QComboBox* endpointChooser = m_ui->comboBox_endpoint;
	// Blocking signals keeps clear and addItem from calling onEndpointSelected once per item.
	endpointChooser->blockSignals(true);
	endpointChooser->clear();
	for (const std::string& endpoint : endpoints)
		endpointChooser->addItem(QString::fromStdString(endpoint));
	if (hasFlange)
		endpointChooser->addItem(QString::fromStdString(TCP_KESTROVA));
	endpointChooser->blockSignals(false);
	// Example: endpoints {"tool0"} with a flange give the items "tool0" and the TCP entry, with
	// "tool0" current after refilling; choosing the TCP entry changes the text and so calls
	// onEndpointSelected. Without a flange the first endpoint is already current and no signal
	// comes, hence the direct call.
	if (hasFlange)
		endpointChooser->setCurrentText(QString::fromStdString(TCP_KESTROVA));
	else
		// The first endpoint is shown as chosen, so the manipulator goes there too.
		onEndpointSelected(endpointChooser->currentText());

	const auto group = m_goalInstance->activeGroup();
	// A group with end effectors disables the end-effector tab and the manipulator; any other
	// group enables both.
	const bool gripper = group && group->endEffectors().has_value();
	m_ui->tab_endEffector->setEnabled(!gripper);
	m_visualization->setEditable(!gripper);
}

void RobotGoalSubcontroller::fillFrameChooser()
{
	QComboBox* frames = m_ui->comboBox_frame;
	// World and Base are always offered; Flange and Effector only when a current state exists, and
	// disabled when it gives no pose for them.
	frames->addItem(QString::fromStdString(ReferenceFrameNames.at(ReferenceFrame::World)));
	frames->addItem(QString::fromStdString(ReferenceFrameNames.at(ReferenceFrame::Base)));
	const auto current = lastSrcState(Source::Current);
	if (!current)
		return;
	// When the model is not a QStandardItemModel, the added items stay enabled.
	auto* model = qobject_cast<QStandardItemModel*>(frames->model());
	for (const ReferenceFrame frame : {ReferenceFrame::Flange, ReferenceFrame::Effector})
	{
		frames->addItem(QString::fromStdString(ReferenceFrameNames.at(frame)));
		if (current->world_T_refFrame(frame))
			continue;
		// count() - 1 is the item just added.
		if (QStandardItem* item = model ? model->item(frames->count() - 1) : nullptr)
			item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
	}
}

void RobotGoalSubcontroller::onEndpointSelected(const QString& name)
{
	// Afterwards the Cartesian page shows the goal's endpoint in the current robot's chosen frame;
	// when that pose cannot be formed the page keeps its matrix.
	m_visualization->setEndpoint(name.toStdString());
	if (const auto ref_T_endpoint = srcRef_T_srcEndpoint(Source::Current, Source::Goal, std::nullopt))
		m_ui->widget_cartesian->setMatrix(*ref_T_endpoint);
}

void RobotGoalSubcontroller::onReferenceFrameChanged(ReferenceFrame frame)
{
	// The frame marker follows the current robot's pose of the new frame, and the page shows the
	// goal re-expressed in it; each step is skipped when its pose is empty.
	if (const auto world_T_ref = world_T_srcRef(Source::Current, frame))
		m_visualization->setFramePos(*world_T_ref);
	if (const auto ref_T_endpoint = srcRef_T_srcEndpoint(Source::Current, Source::Goal, frame))
		m_ui->widget_cartesian->setMatrix(*ref_T_endpoint);
}

}  // namespace Robotics
}  // namespace Kestrova
