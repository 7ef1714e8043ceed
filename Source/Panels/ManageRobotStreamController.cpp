/*
 * Builds the management panel of one robot stream from the algorithm's switches and keeps the 3D
 * display redrawn as the stream changes. init gets the stream, then adds the failure line, the
 * options box, the visualization, the collision panel, the goal and control boxes, the transforms
 * and the robot type's custom widget to one vertical layout, in that order. Signals from other
 * threads (step failures, motion start and end) post their work through m_handOver. Stream data
 * only triggers a throttled redraw. configure and configuration carry the goal panel's settings in
 * the sub-block named by goalBlockName.
 */
#include "Source/Panels/ManageRobotStreamController.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "Host/Core/Log.h"
#include "Host/Data/StreamData.h"
#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Gui/ExpandableGroupBox.h"
#include "Host/Plugin/ApplicationController.h"
#include "Host/Render/ImageView3D.h"
#include "Source/ControlPanels/RobotCollisionSubcontroller.h"
#include "Source/ControlPanels/RobotGoalSubcontroller.h"
#include "Source/ControlPanels/RobotMotionSubcontroller.h"
#include "Source/FrontEnd/ManageRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Panels/RedrawThrottle.h"
#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Source/Visualization/RobotTransformsSubcontroller.h"
#include "Source/Visualization/RobotVisualizationSubcontroller.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const logCategory = "ManageRobotStreamController";
const char* const goalBlockName = "GoalSubcontroller";
// Style sheets for the two "Show ..." check boxes; each gives its checked indicator its own
// colour.
const char* const currentStateStyle =
	"QCheckBox::indicator:checked { background-color: rgb(210, 200, 190);  }QCheckBox { color: white; background-color: none; }";
const char* const goalStateStyle =
	"QCheckBox::indicator:checked { background-color: rgb(255, 112, 0); }QCheckBox { color: white; background-color: none; }";

/// Shows why the stream is not running; an empty text hides the line. GUI thread.
void showFailure(QLabel* label, const std::string& failure)
{
	label->setText(QString::fromStdString(failure));
	// A later empty report therefore clears a failure that is shown.
	label->setVisible(!failure.empty());
}

/// A titled box around one sub-panel, with the panel's tight margins.
QGroupBox* createGroupBox(const QString& title, QWidget* content, QWidget* parent)
{
	auto* box = new QGroupBox(title, parent);
	auto* layout = new QVBoxLayout(box);
	layout->setContentsMargins(3, 3, 3, 3);
	layout->setSpacing(6);
	// The layout reparents the content into the box, so the box's deletion also deletes the
	// sub-panel.
	layout->addWidget(content);
	return box;
}

/// One of the "Show ..." check boxes, added to the options box.
QCheckBox* addOptionCheckBox(const QString& text, bool checked, const char* style, QGroupBox* optionsBox)
{
	auto* checkBox = new QCheckBox(text, optionsBox);
	checkBox->setChecked(checked);
	checkBox->setStyleSheet(style);
	// Relies on the options box already having a layout, which addOptionsBox installs.
	optionsBox->layout()->addWidget(checkBox);
	return checkBox;
}

}  // namespace

ManageRobotStreamController::ManageRobotStreamController(ManageRobotStreamAlgorithm* algorithm)
	: AlgorithmController(algorithm, nullptr)
{}

ManageRobotStreamController::~ManageRobotStreamController()
{
	m_handOver.close();
	// Ends the connections that name this panel as receiver before any child widget is deleted.
	disconnectAll();
	// The sub-panels may still report to this panel while they are destroyed, so
	// they go while it is whole. The motion panel refers to the goal and
	// collision panels: it goes first.
	delete m_controlBox;
	// Deletes every remaining direct child widget here, while the panel's members still exist;
	// QWidget's own destructor would run only after m_handOver and the other members are gone.
	qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void ManageRobotStreamController::init()
{
	m_algorithm = dynamic_cast<ManageRobotStreamAlgorithm*>(algorithm());
	RobotStateStream* stream = m_algorithm ? m_algorithm->stream() : nullptr;
	// A failed cast or a missing stream leaves the panel empty, with the error logged.
	if (!stream)
	{
		Log::log(Log::Error, logCategory, "No stream provided, can't init UI", "", -1);
		return;
	}
	const RobotStreamType type = stream->streamType();
	// Only a State stream lacks the collision, goal and control parts.
	const bool controllable = type != RobotStreamType::State;
	Progress* progress = m_algorithm->progress();

	auto* layout = new QVBoxLayout();
	// Without an application or display the panel is still built, and the sub-panels receive a
	// null view.
	m_display = applicationController() ? applicationController()->display() : nullptr;
	if (m_display)
		m_display->show3DView(true);
	ImageView3D* view = m_display ? m_display->view3D(0) : nullptr;

	addFailureLine(stream, layout);
	QGroupBox* optionsBox = addOptionsBox(layout);
	if (m_algorithm->showVisualization.value())
		addVisualization(stream, view, progress, optionsBox, layout);
	// When this switch is off, m_collisionPanel stays null and the motion panel receives a null
	// collision panel.
	if (controllable && m_algorithm->showCollisionSettingsUi.value())
		createCollisionPanel(stream);
	if (controllable && m_algorithm->showGoalState.value())
		addGoalAndControl(stream, view, progress, optionsBox, layout);
	if (m_collisionBox)
		layout->addWidget(m_collisionBox);
	if (m_algorithm->showTransformsUi.value())
		addTransforms(stream, layout);
	addCustomControls(stream, view, layout);

	layout->addStretch();
	setLayout(layout);
	if (view)
		view->requestUpdate();
	// One redraw up front shows the newly added robot objects without waiting for stream data.
	redrawDisplay();

	// Connected last, so stream data never reaches the panel before its parts exist.
	stream->signalOutput.connect(this, [this](std::shared_ptr<const StreamData> data) { onStreamData(data); });
}

void ManageRobotStreamController::addFailureLine(RobotStateStream* stream, QVBoxLayout* layout)
{
	m_failureLabel = new QLabel(this);
	m_failureLabel->setObjectName("streamFailure");
	m_failureLabel->setWordWrap(true);
	// Selectable, so the user can copy the failure text.
	m_failureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
	m_failureLabel->setStyleSheet("QLabel { color: white; background-color: rgb(150, 20, 20); padding: 4px; }");
	m_failureLabel->hide();
	layout->addWidget(m_failureLabel);
	// A stream is started without anyone waiting for the outcome: its worker
	// reports a failure later, or did so already before this panel existed.
	stream->signalStepFailed.connect(
		this, [this](std::string failure) { m_handOver.post([this, failure] { showFailure(m_failureLabel, failure); }); });
	// The stored failure is read after the connection is made, so a failure reported between the
	// two steps is still shown by the posted handler.
	showFailure(m_failureLabel, stream->lastStepFailure());
}

QGroupBox* ManageRobotStreamController::addOptionsBox(QVBoxLayout* layout)
{
	auto* optionsBox = new QGroupBox(tr("Options"), this);
	// The layout is parented to the box; addOptionCheckBox reaches it through layout().
	new QVBoxLayout(optionsBox);
	// A hidden options box still holds its check boxes, so their toggled handlers keep working.
	if (m_algorithm->showOptionsUi.value())
		layout->addWidget(optionsBox);
	else
		optionsBox->hide();
	return optionsBox;
}

void ManageRobotStreamController::addVisualization(
	RobotStateStream* stream, ImageView3D* view, Progress* progress, QGroupBox* optionsBox, QVBoxLayout* layout)
{
	// The live robot is shown from the start, so this check box starts checked.
	m_currentStateCheckBox = addOptionCheckBox(tr("Show Current State"), true, currentStateStyle, optionsBox);
	connect(m_currentStateCheckBox, &QCheckBox::toggled, this, [this](bool checked) { onShowCurrentStateToggled(checked); });

	// Created without a parent; createGroupBox reparents it into its box.
	m_visualizationPanel = new RobotVisualizationSubcontroller(stream, view, nullptr, progress);
	// Any thread may report a change; the display's redraw is safe from any thread.
	connect(
		m_visualizationPanel, &RobotVisualizationSubcontroller::changed, m_visualizationPanel, [this] { redrawDisplay(); },
		Qt::DirectConnection);
	m_visualizationBox = createGroupBox(tr("Visualization"), m_visualizationPanel, this);
	// A box left out of the panel stays hidden; the check box then shows and
	// hides only the robot in the view.
	if (m_algorithm->showVisualizationUi.value())
		layout->addWidget(m_visualizationBox);
	else
		m_visualizationBox->hide();
}

void ManageRobotStreamController::createCollisionPanel(RobotStateStream* stream)
{
	// A stream without this interface, or with an entry of another type, gives the sub-panel a
	// null interface.
	auto found = stream->controlInterfaces.find("CollisionDetectionPresetInterface");
	auto* collisionInterface =
		found == stream->controlInterfaces.end() ? nullptr : dynamic_cast<CollisionDetectionPresetInterface*>(found->second);
	m_collisionPanel = new RobotCollisionSubcontroller(collisionInterface, nullptr);
	m_collisionBox = createGroupBox(tr("Collision Settings"), m_collisionPanel, this);
}

void ManageRobotStreamController::addGoalAndControl(
	RobotStateStream* stream, ImageView3D* view, Progress* progress, QGroupBox* optionsBox, QVBoxLayout* layout)
{
	const bool goalShown = m_algorithm->showGoalStateUi.value();
	// The initial check state follows showGoalStateUi, which also decides below whether the goal
	// starts hidden.
	m_goalStateCheckBox = addOptionCheckBox(tr("Show Goal State"), goalShown, goalStateStyle, optionsBox);
	connect(m_goalStateCheckBox, &QCheckBox::toggled, this, [this](bool checked) { onShowGoalStateToggled(checked); });

	m_goalPanel = new RobotGoalSubcontroller(stream, view, nullptr, progress);
	m_goalPanel->goalChanged.connect(this, [this] { redrawDisplay(); });
	m_goalBox = createGroupBox(tr("Goal"), m_goalPanel, this);
	layout->addWidget(m_goalBox);

	// m_collisionPanel may be null here when the collision switch is off.
	m_motionPanel = new RobotMotionSubcontroller(stream, m_goalPanel, m_collisionPanel, nullptr);
	m_controlBox = createGroupBox(tr("Control"), m_motionPanel, this);
	layout->addWidget(m_controlBox);

	// The goal is read-only while a motion runs. The signals come from the
	// robot's threads; the goal panel is reached on the GUI thread only.
	auto setEditable = [this](bool editable) { m_handOver.post([this, editable] { m_goalPanel->setEditable(editable); }); };
	m_motionPanel->motionStarted.connect(this, [setEditable] { setEditable(false); });
	m_motionPanel->motionFinished.connect(this, [setEditable] { setEditable(true); });

	if (!goalShown)
	{
		m_goalPanel->hideAll();
		m_goalBox->hide();
	}
}

void ManageRobotStreamController::addTransforms(RobotStateStream* stream, QVBoxLayout* layout)
{
	m_transformsPanel = new RobotTransformsSubcontroller(stream, nullptr);
	m_transformsBox = new ExpandableGroupBox(tr("Transforms"), this);
	// The transforms start collapsed.
	m_transformsBox->setExpanded(false);
	layout->addWidget(m_transformsBox);
	m_transformsBox->setContent(m_transformsPanel);
}

void ManageRobotStreamController::addCustomControls(RobotStateStream* stream, ImageView3D* view, QVBoxLayout* layout)
{
	m_customControlWidget = RobotFactory::instance().createCustomControlWidget(*stream, view);
	// A null result means the robot type has no custom widget.
	if (!m_customControlWidget)
		return;
	if (m_algorithm->showCustomUi.value())
		layout->addWidget(createGroupBox(QString::fromStdString(stream->name()) + tr(" Controls"), m_customControlWidget, this));
	else
	{
		// m_customControlWidget is non-null only while the widget is in the panel.
		delete m_customControlWidget;
		m_customControlWidget = nullptr;
	}
}

void ManageRobotStreamController::configure(const Properties* properties)
{
	AlgorithmController::configure(properties);
	// Before init, or without a goal panel, the sub-block is ignored.
	if (!properties || !m_goalPanel)
		return;
	// A missing sub-block leaves the goal panel's settings unchanged.
	if (const Properties* block = properties->subProperties(goalBlockName))
		m_goalPanel->configure(block);
}

void ManageRobotStreamController::configuration(Properties* properties) const
{
	if (!properties)
		return;
	AlgorithmController::configuration(properties);
	// The sub-block is written only when a goal panel exists.
	if (m_goalPanel)
		m_goalPanel->configuration(properties->addSubProperties(goalBlockName));
}

void ManageRobotStreamController::onShowCurrentStateToggled(bool checked) const
{
	if (!m_visualizationPanel)
		return;
	if (checked)
		m_visualizationPanel->showAll();
	else
		m_visualizationPanel->hideAll();
	// A box that is not part of the panel is never shown.
	if (m_visualizationBox && m_algorithm && m_algorithm->showVisualizationUi.value())
		m_visualizationBox->setVisible(checked);
}

void ManageRobotStreamController::onShowGoalStateToggled(bool checked) const
{
	if (!m_goalPanel)
		return;
	if (checked)
		m_goalPanel->showAll();
	else
		m_goalPanel->hideAll();
	// Unlike the visualization box, the goal box is always in the layout once created, so it
	// follows the check box directly.
	if (m_goalBox)
		m_goalBox->setVisible(checked);
}

void ManageRobotStreamController::onStreamData(const std::shared_ptr<const StreamData>&)
{
	// The first data after start only starts the throttle's clock and redraws nothing.
	if (RedrawThrottle::streamPanels().accept())
		redrawDisplay();
}

void ManageRobotStreamController::redrawDisplay() const
{
	// Without a display nothing is redrawn.
	if (m_display)
		m_display->update();
}

}  // namespace Robotics
}  // namespace Kestrova
