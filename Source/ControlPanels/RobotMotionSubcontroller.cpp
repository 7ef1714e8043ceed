#include "Source/ControlPanels/RobotMotionSubcontroller.h"

#include <cmath>
#include <string>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Host/Gui/PropertiesWidget.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationJointMotionGenerator.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Control/MotionGenerators/HoldJointPositionMotionGenerator.h"
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"
#include "Source/Control/Simulation/FakeRobotControlStream.h"
#include "Source/ControlPanels/RobotCollisionSubcontroller.h"
#include "Source/ControlPanels/RobotGoalSubcontroller.h"
#include "Source/ControlPanels/Ui_RobotMotionSubcontroller.h"
#include "Source/FrontEnd/RoboticsPluginSettings.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotModel.h"
#include "Source/Model/RobotTree.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Source/Visualization/GoalStateVisualization.h"

namespace Kestrova {
namespace Robotics {

namespace {

const char* const logCategory = "RobotMotionSubcontroller";
const char* const statusInterfaceName = "StatusInterface";
const char* const controllerInterfaceName = "ControllerInterface";
const char* const jointStreamingName = "JointStreamingControlInterface";
const char* const cartesianStreamingName = "CartesianStreamingControlInterface";
const char* const jointPTPName = "JointPTPControlInterface";
const char* const cartesianPTPName = "CartesianPTPControlInterface";
const char* const collisionInterfaceName = "CollisionDetectionPresetInterface";
const char* const noCartesianMotions = "This robot doesn't support Cartesian linear motions";

constexpr double pi = 3.141592653589793;

double degreesToRadians(double degrees)
{
	return degrees * pi / 180.0;
}

/// The stream's interface of that name as T; null when it is missing or of another type.
template <typename T>
T* findInterface(const RobotControlInterfacesHolder& holder, const std::string& name)
{
	const auto entry = holder.controlInterfaces.find(name);
	if (entry == holder.controlInterfaces.end())
		return nullptr;
	return dynamic_cast<T*>(entry->second);
}

bool hasKey(const RobotControlInterfacesHolder& holder, const std::string& name)
{
	return holder.controlInterfaces.count(name) != 0;
}

/// Settings that are no positive number would leave a box that accepts only 0,
/// so such a maximum is ignored and the form's stays.
void setMaximumFromSettings(QDoubleSpinBox* box, double maximum, const std::string& key)
{
	if (std::isfinite(maximum) && maximum > 0.0)
	{
		box->setMaximum(maximum);
		return;
	}
	Log::log(Log::Warning, logCategory,
		"The setting \"" + key + "\" is " + std::to_string(maximum) + ", which is no positive limit; the field " +
			box->objectName().toStdString() + " keeps its maximum " + std::to_string(box->maximum()) +
			". Set a positive value in the Robotics settings.");
}

bool positive(double value)
{
	return std::isfinite(value) && value > 0.0;
}

template <typename Parameters>
void copyLimits(Parameters& parameters, const RateLimits& limits)
{
	parameters.translationalVelocity = limits.translationalVelocity;
	parameters.rotationalVelocity = limits.rotationalVelocity;
	parameters.translationalAcceleration = limits.translationalAcceleration;
	parameters.rotationalAcceleration = limits.rotationalAcceleration;
}

}  // namespace

RobotMotionSubcontroller::RobotMotionSubcontroller(
	RobotStateStream* stream, RobotGoalSubcontroller* goalPanel, RobotCollisionSubcontroller* collisionPanel, QWidget* parent)
	: QWidget(parent)
	, m_stream(stream)
	, m_goalPanel(goalPanel)
	, m_collisionPanel(collisionPanel)
	, m_ui(std::make_unique<Ui_RobotMotionSubcontroller>())
{
	m_ui->setupUi(this);
	const RobotControlInterfacesHolder& interfaces = *m_stream;
	const bool cartesianSupport = findInterface<CartesianStreamingControlInterface>(interfaces, cartesianStreamingName) ||
		findInterface<CartesianPTPControlInterface>(interfaces, cartesianPTPName);
	const bool jointStreaming = findInterface<JointStreamingControlInterface>(interfaces, jointStreamingName) != nullptr;
	const bool controllerChoice = hasKey(interfaces, controllerInterfaceName);
	const bool status = hasKey(interfaces, statusInterfaceName);
	const bool simulated = dynamic_cast<FakeRobotControlStream*>(m_stream) != nullptr;

	connect(m_ui->tabWidget_interp, &QTabWidget::currentChanged, this, [this](int) { updateGUI(); });
	connect(m_ui->pushButton_setJointPosition, &QPushButton::clicked, this, &RobotMotionSubcontroller::onSetJointPositions);
	connect(m_ui->checkBox_lockCurrentToGoal, &QCheckBox::toggled, this, &RobotMotionSubcontroller::onToggleLockCurrentToGoal);
	m_ui->pushButton_setJointPosition->setVisible(simulated);
	m_ui->checkBox_lockCurrentToGoal->setVisible(simulated);

	RateLimits hardLimits;
	{
		// Reading the settings stores them back when this object goes, as every user of the block does.
		RoboticsPluginSettings settings;
		const double velMm = settings.maxVelMmPerSec.value();
		const double accMm = settings.maxAccMmPerSecSq.value();
		const double velDeg = settings.maxVelDegPerSec.value();
		const double accDeg = settings.maxAccDegPerSecSq.value();
		setMaximumFromSettings(m_ui->doubleSpinBox_cart_speed_mmPerSec, velMm, settings.maxVelMmPerSec.name());
		setMaximumFromSettings(m_ui->doubleSpinBox_cart_acc_mmPerSecSq, accMm, settings.maxAccMmPerSecSq.name());
		setMaximumFromSettings(m_ui->doubleSpinBox_cart_speed_degPerSec, velDeg, settings.maxVelDegPerSec.name());
		setMaximumFromSettings(m_ui->doubleSpinBox_cart_acc_degPerSecSq, accDeg, settings.maxAccDegPerSecSq.name());
		setMaximumFromSettings(m_ui->doubleSpinBox_joint_speed_degPerSec, velDeg, settings.maxVelDegPerSec.name());
		setMaximumFromSettings(m_ui->doubleSpinBox_joint_acc_degPerSecSq, accDeg, settings.maxAccDegPerSecSq.name());
		hardLimits = settings.hardRateLimits();
	}

	const bool motionSupport = cartesianSupport || jointStreaming;
	if (const std::shared_ptr<RobotInstance> goalInstance = m_goalPanel ? m_goalPanel->goalInstance() : nullptr)
	{
		std::weak_ptr<const RobotInstance> weakInstance = goalInstance;
		auto enableCartesianTab = [this, weakInstance, motionSupport] {
			const auto instance = weakInstance.lock();
			const auto group = instance ? instance->activeGroup() : nullptr;
			const bool gripper = group && group->endEffectors().has_value();
			m_ui->tabWidget_interp->setTabEnabled(0, motionSupport && group && !gripper);
		};
		m_activeGroupConnection = goalInstance->activeGroupChanged.connect(enableCartesianTab);
		enableCartesianTab();
	}
	else
		m_ui->tabWidget_interp->setTabEnabled(0, false);

	if (controllerChoice)
	{
		m_ui->tabWidget_controlMethod->setVisible(true);
		populateControllerWidgets();
	}
	else
		m_ui->groupBox_controlMethod->hide();

	if (m_collisionPanel)
		m_collisionPanel->setVisible(hasKey(interfaces, collisionInterfaceName));

	connect(m_ui->pushButton_clearErrors, &QPushButton::clicked, this, &RobotMotionSubcontroller::onClearError);
	connect(m_ui->pushButton_execute, &QPushButton::clicked, this, &RobotMotionSubcontroller::onExecute);
	connect(m_ui->pushButton_stop, &QPushButton::clicked, this, &RobotMotionSubcontroller::onStop);
	m_ui->pushButton_execute->setEnabled(status);
	m_ui->pushButton_stop->setEnabled(status);

	if (StatusInterface* statusInterface = findInterface<StatusInterface>(interfaces, statusInterfaceName))
	{
		statusInterface->setRateLimits(hardLimits);
		auto relay = [this, handOver = m_handOver.handle()](Signal<> RobotMotionSubcontroller::*signal) {
			handOver.runIfOpen([this, signal] {
				(this->*signal)();
				m_handOver.post([this] { updateGUI(); });
			});
		};
		statusInterface->motionStarted.connect(this, [relay] { relay(&RobotMotionSubcontroller::motionStarted); });
		statusInterface->motionFinished.connect(this, [relay] { relay(&RobotMotionSubcontroller::motionFinished); });
	}

	updateGUI();
	m_timer = new QTimer(this);
	connect(m_timer, &QTimer::timeout, this, &RobotMotionSubcontroller::updateGUI);
	m_timer->start(500);
}

RobotMotionSubcontroller::~RobotMotionSubcontroller()
{
	m_handOver.close();
	disconnectAll();
	if (m_lockConnection)
		m_lockConnection->disconnect();
	if (m_activeGroupConnection)
		m_activeGroupConnection->disconnect();
}

void RobotMotionSubcontroller::updateGUI()
{
	m_ui->pushButton_setJointPosition->setEnabled(!m_lockConnection);
	StatusInterface* status = findInterface<StatusInterface>(*m_stream, statusInterfaceName);
	if (!status)
		return;
	const bool canStart = status->canStartNewMotion();
	const bool moving = status->isMoving();
	const bool error = status->isError();
	m_ui->pushButton_clearErrors->setEnabled(error);
	m_ui->pushButton_stop->setEnabled(moving);
	m_ui->pushButton_execute->setEnabled(canStart);
	QLabel* label = m_ui->label_status;
	if (canStart)
	{
		label->setText(QStringLiteral("Ready"));
		label->setStyleSheet(QStringLiteral("QLabel { background-color : green; }"));
	}
	else if (moving)
	{
		label->setText(QStringLiteral("Moving"));
		label->setStyleSheet(QStringLiteral("QLabel { background-color : blue; }"));
	}
	else if (error)
	{
		label->setText(QStringLiteral("Error"));
		label->setStyleSheet(QStringLiteral("QLabel { background-color : red; }"));
	}
	else
	{
		label->setText(QStringLiteral("Not Enabled"));
		label->setStyleSheet(QStringLiteral("QLabel { background-color : gray; }"));
	}
}

void RobotMotionSubcontroller::populateControllerWidgets()
{
	auto* controllers = findInterface<ControllerConfigurationInterface>(*m_stream, controllerInterfaceName);
	if (!controllers)
		return;
	for (const ControllerConfiguration& configuration : controllers->configurations)
	{
		auto* editor = new PropertiesWidget(configuration.parameters);
		auto* page = new QWidget();
		auto* layout = new QVBoxLayout(page);
		layout->addWidget(editor);
		m_ui->tabWidget_controlMethod->addTab(page, QString::fromStdString(configuration.name));
	}
}

void RobotMotionSubcontroller::onStop()
{
	if (StatusInterface* status = findInterface<StatusInterface>(*m_stream, statusInterfaceName))
		status->stopMotion();
	updateGUI();
}

void RobotMotionSubcontroller::onClearError()
{
	if (StatusInterface* status = findInterface<StatusInterface>(*m_stream, statusInterfaceName))
		status->tryRecoverFromError();
	updateGUI();
}

void RobotMotionSubcontroller::onSetJointPositions()
{
	auto* simulated = dynamic_cast<FakeRobotControlStream*>(m_stream);
	if (!simulated)
	{
		Log::log(Log::Error, logCategory, "This is not a simulated stream, can't set joint positions");
		return;
	}
	const auto goal = m_goalPanel ? m_goalPanel->currentMotionGoal() : nullptr;
	if (!goal)
	{
		Log::log(Log::Error, logCategory, "No pose to set");
		return;
	}
	simulated->setJointPositions(goal->jointPositions);
}

void RobotMotionSubcontroller::onToggleLockCurrentToGoal(bool checked)
{
	if (checked)
	{
		onSetJointPositions();
		if (m_lockConnection)
			m_lockConnection->disconnect();
		m_lockConnection = m_goalPanel ? m_goalPanel->goalChanged.connect([this] { onSetJointPositions(); }) : nullptr;
	}
	else if (m_lockConnection)
	{
		m_lockConnection->disconnect();
		m_lockConnection.reset();
	}
	updateGUI();
}

RateLimits RobotMotionSubcontroller::cartesianLimits() const
{
	return RateLimits{m_ui->doubleSpinBox_cart_speed_mmPerSec->value(),
		degreesToRadians(m_ui->doubleSpinBox_cart_speed_degPerSec->value()), m_ui->doubleSpinBox_cart_acc_mmPerSecSq->value(),
		degreesToRadians(m_ui->doubleSpinBox_cart_acc_degPerSecSq->value())};
}

RateLimits RobotMotionSubcontroller::jointLimits() const
{
	return RateLimits{m_ui->doubleSpinBox_joint_speed_mmPerSec->value(),
		degreesToRadians(m_ui->doubleSpinBox_joint_speed_degPerSec->value()), m_ui->doubleSpinBox_joint_acc_mmPerSecSq->value(),
		degreesToRadians(m_ui->doubleSpinBox_joint_acc_degPerSecSq->value())};
}

void RobotMotionSubcontroller::activateChosenController()
{
	auto* controllers = findInterface<ControllerConfigurationInterface>(*m_stream, controllerInterfaceName);
	if (!controllers)
		return;
	QTabWidget* tabs = m_ui->tabWidget_controlMethod;
	const std::string chosen = tabs->currentIndex() < 0 ? std::string() : tabs->tabText(tabs->currentIndex()).toStdString();
	for (const ControllerConfiguration& offered : controllers->configurations)
	{
		if (offered.name != chosen)
			continue;
		ControllerConfiguration active = offered;
		if (QWidget* page = tabs->currentWidget())
			if (auto* editor = page->findChild<PropertiesWidget*>())
			{
				Properties edited;
				editor->writeProperties(&edited);
				active.parameters = edited;
			}
		controllers->activeConfiguration = active;
		return;
	}
}

bool RobotMotionSubcontroller::limitsUsable(const RateLimits& limits, bool jointTab, const std::string& tabName) const
{
	bool translational = true;
	bool rotational = true;
	if (jointTab)
	{
		// Each joint uses the limits of its kind; a robot without prismatic joints needs no millimetre limits.
		translational = rotational = false;
		if (const auto model = m_stream->robotModel())
			for (const auto& joint : model->tree()->segments().joints(true))
			{
				translational = translational || joint->type() == RobotJoint::Type::Prismatic;
				rotational = rotational || joint->type() == RobotJoint::Type::Revolute;
			}
	}
	const bool usable =
		(!translational || (positive(limits.translationalVelocity) && positive(limits.translationalAcceleration))) &&
		(!rotational || (positive(limits.rotationalVelocity) && positive(limits.rotationalAcceleration)));
	if (!usable)
		Log::log(Log::Error, logCategory,
			"The speeds and accelerations on the \"" + tabName +
				"\" tab must be greater than 0; no motion was started. Raise them and press \"Go!\" again.");
	return usable;
}

void RobotMotionSubcontroller::onExecute()
{
	activateChosenController();
	const RateLimits cartesian = cartesianLimits();
	const RateLimits joint = jointLimits();

	if (!m_stream->lastRobotState())
	{
		Log::log(Log::Error, logCategory, "No robot state available");
		return;
	}
	const std::unique_ptr<RobotGoalSubcontroller::Goal> goal = m_goalPanel ? m_goalPanel->currentGoal() : nullptr;
	if (!goal)
		return;

	const RobotControlInterfacesHolder& interfaces = *m_stream;
	auto* jointStreaming = findInterface<JointStreamingControlInterface>(interfaces, jointStreamingName);

	if (const auto* hold = dynamic_cast<const RobotGoalSubcontroller::HoldPositionGoal*>(goal.get()))
	{
		if (!jointStreaming)
		{
			Log::log(Log::Error, logCategory, noCartesianMotions);
			return;
		}
		auto parameters = std::make_unique<HoldJointPositionMotionGenerator::Parameters>();
		parameters->duration = hold->duration.value_or(0.0);
		parameters->limited = hold->duration.has_value();
		std::unique_ptr<MotionGenerator<Eigen::VectorXd>> generator =
			std::make_unique<HoldJointPositionMotionGenerator>(std::move(parameters));
		m_lastMotionResult = jointStreaming->startMotion(std::move(generator));
		return;
	}

	const auto* motion = dynamic_cast<const RobotGoalSubcontroller::MotionGoal*>(goal.get());
	if (!motion)
		return;

	if (m_ui->tabWidget_interp->currentIndex() == 0)
	{
		auto* cartesianPTP = findInterface<CartesianPTPControlInterface>(interfaces, cartesianPTPName);
		auto* cartesianStreaming = findInterface<CartesianStreamingControlInterface>(interfaces, cartesianStreamingName);
		if (!cartesianPTP && !cartesianStreaming && !jointStreaming)
		{
			Log::log(Log::Error, logCategory, noCartesianMotions);
			return;
		}
		// Cartesian interfaces move the effector: a pose of another link would send the effector there.
		const auto model = m_stream->robotModel();
		if (model && motion->endpoint != model->endEffectorName())
		{
			Log::log(Log::Error, logCategory,
				"The goal's pose belongs to " + motion->endpoint + ", not to the effector " + model->endEffectorName() +
					", so no Cartesian motion was started. Use the \"Joint\" tab, or choose a group whose endpoint is the "
					"effector.");
			return;
		}
		if (!limitsUsable(cartesian, false, "Cartesian"))
			return;
		if (cartesianPTP)
		{
			m_lastMotionResult = cartesianPTP->startMotion(motion->world_T_endpoint, cartesian);
			return;
		}
		auto parameters = std::make_unique<CartesianInterpolationMotionGenerator::Parameters>();
		parameters->target = motion->world_T_endpoint;
		copyLimits(*parameters, cartesian);
		if (cartesianStreaming)
		{
			std::unique_ptr<MotionGenerator<Eigen::Isometry3d>> generator =
				std::make_unique<CartesianInterpolationMotionGenerator>(std::move(parameters));
			m_lastMotionResult = cartesianStreaming->startMotion(std::move(generator));
			return;
		}
		std::unique_ptr<MotionGenerator<Eigen::VectorXd>> generator =
			std::make_unique<CartesianInterpolationJointMotionGenerator>(std::move(parameters));
		m_lastMotionResult = jointStreaming->startMotion(std::move(generator));
		return;
	}

	auto* jointPTP = findInterface<JointPTPControlInterface>(interfaces, jointPTPName);
	if (!jointStreaming && !jointPTP)
		return;
	if (!limitsUsable(joint, true, "Joint"))
		return;
	if (jointStreaming)
	{
		auto parameters = std::make_unique<JointPositionMotionGenerator::Parameters>();
		parameters->targetJointPositions = motion->jointPositions;
		copyLimits(*parameters, joint);
		std::unique_ptr<MotionGenerator<Eigen::VectorXd>> generator =
			std::make_unique<JointPositionMotionGenerator>(std::move(parameters));
		m_lastMotionResult = jointStreaming->startMotion(std::move(generator));
		return;
	}
	m_lastMotionResult = jointPTP->startMotion(motion->jointPositions, joint);
}

}  // namespace Robotics
}  // namespace Kestrova
