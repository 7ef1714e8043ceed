/*
 * Builds the "Manage Franka" panel. init() hides the compute button, inserts a masked password
 * field and the action buttons where that button stood, and starts a poll thread that queries the
 * algorithm and posts each state to updateStatus through m_handOver. Togglable buttons keep both
 * labels as Qt dynamic properties, and showStateLabel swaps between them. updateStatus drives the
 * buttons through setCheckedSilent, so a poll result never triggers an action.
 */
#include "Source/Panels/FrankaManagerController.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/Log.h"
#include "Host/Plugin/ApplicationController.h"
#include "Host/Threading/StoppableThread.h"
#include "Source/Franka/FrankaManagerAlgorithm.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const logCategory = "FrankaManagerAlgorithm";
const char* const uncheckedLabelProperty = "uncheckedLabel";
const char* const checkedLabelProperty = "checkedLabel";

/// A togglable button shows the label of its state.
void showStateLabel(QPushButton* button)
{
	// Plain buttons have neither property, so the label is invalid and their text is left
	// untouched.
	const QVariant label = button->property(button->isChecked() ? checkedLabelProperty : uncheckedLabelProperty);
	if (label.isValid())
		button->setText(label.toString());
}

}  // namespace

void setCheckedSilent(QPushButton* button, bool checked)
{
	if (!button)
		return;
	// blockSignals returns the previous blocking state; restoring it keeps a button that a caller
	// had already blocked blocked.
	const bool wasBlocked = button->blockSignals(true);
	button->setChecked(checked);
	button->blockSignals(wasBlocked);
	// The toggled handler, which normally updates the label, did not run, so the label is updated
	// here.
	showStateLabel(button);
}

FrankaManagerController::FrankaManagerController(FrankaManagerAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, false)
	, m_algorithm(algorithm)
{
	// The compute button is hidden, so edits of the address, the user name and
	// the force flag reach the algorithm as they are made.
	setConfigureOnChanged(true);
}

FrankaManagerController::~FrankaManagerController()
{
	m_handOver.close();
	// Asking for a stop lets the poll loop leave at its next isStopRequested check before the
	// thread object is reset.
	if (m_pollThread)
		m_pollThread->requestStop();
	m_buttons.clear();
	m_pollThread.reset();
}

void FrankaManagerController::init()
{
	DefaultAlgorithmController::init();
	computeButton()->hide();
	if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
		m_insertAt = box->indexOf(computeButton());
	addPasswordField();

	FrankaManagerAlgorithm* manager = m_algorithm;
	registerTogglableAction(
		"Connect", "Disconnect", [manager] { manager->connect(); }, [manager] { manager->disconnect(); });
	registerTogglableAction(
		"Unlock", "Lock", [manager] { manager->unlock(false); }, [manager] { manager->lock(); });
	registerTogglableAction(
		"Activate FCI", "Deactivate FCI", [manager] { manager->activateFci(); }, [manager] { manager->deactivateFci(); });
	registerAction("Home Gripper", [manager] { manager->homeGripper(); });
	registerAction("Shutdown", [manager] { manager->shutdown(); });
	registerAction("Create Stream", [this] { createStream(); });
	// Until the first poll result arrives, every toggle is unchecked and the buttons that depend
	// on a connection or on FCI are disabled.
	updateStatus(false, false, false);

	// Releases any poll thread left from an earlier init before starting a new one.
	m_pollThread.reset();
	m_pollThread = std::make_unique<Threading::StoppableThread>([this, manager] {
		while (!Threading::StoppableThread::isStopRequested())
		{
			const bool connected = manager->isConnected();
			bool locked = false;
			bool fciActive = false;
			// Without a connection the lock and FCI states are not queried and are reported as
			// false.
			if (connected)
			{
				locked = manager->isLocked();
				fciActive = manager->isFciActive();
			}
			m_handOver.post([this, connected, locked, fciActive] { updateStatus(connected, locked, fciActive); });
			Threading::StoppableThread::sleepFor(pollPeriod);
		}
	});
}

void FrankaManagerController::insertWidget(QWidget* widget)
{
	auto* box = qobject_cast<QVBoxLayout*>(layout());
	// If the layout is not a QVBoxLayout, or the compute button was not found (index -1), the
	// widget is appended at the end instead.
	if (box && m_insertAt >= 0)
		box->insertWidget(m_insertAt++, widget);
	else if (layout())
		layout()->addWidget(widget);
}

void FrankaManagerController::addPasswordField()
{
	// The password has no clear-text editor: it is typed into a masked field
	// and goes to the algorithm only, never into a configuration.
	auto* row = new QWidget(this);
	auto* form = new QFormLayout(row);
	form->setContentsMargins(0, 0, 0, 0);
	m_passwordField = new QLineEdit(row);
	m_passwordField->setObjectName("password");
	m_passwordField->setEchoMode(QLineEdit::Password);
	m_passwordField->setText(QString::fromStdString(m_algorithm->password.value()));
	form->addRow(tr("password"), m_passwordField);
	FrankaManagerAlgorithm* manager = m_algorithm;
	connect(m_passwordField, &QLineEdit::textChanged, this,
		[manager](const QString& text) { manager->password.setValue(text.toStdString()); });
	insertWidget(row);
}

void FrankaManagerController::registerAction(const std::string& label, const std::function<void()>& action)
{
	auto* button = new QPushButton(QString::fromStdString(label), this);
	connect(button, &QPushButton::clicked, this, [action] { action(); });
	insertWidget(button);
	// A repeated label replaces the map entry, but the earlier button stays in the layout.
	m_buttons[label] = button;
}

void FrankaManagerController::registerTogglableAction(const std::string& label, const std::string& checkedLabel,
	const std::function<void()>& onChecked, const std::function<void()>& onUnchecked)
{
	auto* button = new QPushButton(QString::fromStdString(label), this);
	button->setCheckable(true);
	button->setProperty(uncheckedLabelProperty, QString::fromStdString(label));
	button->setProperty(checkedLabelProperty, QString::fromStdString(checkedLabel));
	// toggled also fires on programmatic setChecked, which is why updateStatus goes through
	// setCheckedSilent. The label changes before the action runs.
	connect(button, &QPushButton::toggled, this, [button, onChecked, onUnchecked](bool checked) {
		showStateLabel(button);
		if (checked)
			onChecked();
		else
			onUnchecked();
	});
	insertWidget(button);
	m_buttons[label] = button;
}

QPushButton* FrankaManagerController::button(const std::string& label) const
{
	auto it = m_buttons.find(label);
	return it == m_buttons.end() ? nullptr : it->second;
}

void FrankaManagerController::updateStatus(bool connected, bool locked, bool fciActive)
{
	// Before init has registered the buttons there is nothing to update.
	if (!button("Connect"))
		return;
	setCheckedSilent(button("Connect"), connected);
	// "Unlock" shows as checked only when connected and not locked.
	setCheckedSilent(button("Unlock"), connected && !locked);
	setCheckedSilent(button("Activate FCI"), fciActive);
	for (const char* label : {"Home Gripper", "Shutdown"})
		if (QPushButton* plain = button(label))
			plain->setEnabled(connected);
	if (QPushButton* create = button("Create Stream"))
		create->setEnabled(fciActive);
}

void FrankaManagerController::createStream()
{
	Algorithm* created = FactoryRegistry::get().instantiateAlgorithm("Robotics.CreateRobotStream", DataList());
	if (!created)
	{
		Log::log(Log::Warning, logCategory, "Could not open \"Create Robot Stream\": the algorithm is not available");
		return;
	}
	// An instance of the wrong type is deleted and nothing is opened.
	auto* creator = dynamic_cast<CreateRobotStreamAlgorithm*>(created);
	if (!creator)
	{
		delete created;
		return;
	}
	const Properties preset = m_algorithm->controlStreamPreset();
	creator->configure(&preset);
	ApplicationController* application = applicationController();
	// The creator is deleted here only when there is no application controller or opening it
	// fails.
	if (!application || !application->openAlgorithm(creator, 0))
		delete creator;
}

}  // namespace Robotics
}  // namespace Kestrova
