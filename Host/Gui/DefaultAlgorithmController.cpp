/*
 * Builds the panel's editors in init() from the algorithm's own configuration and sends edited
 * values back to the algorithm on compute, or on every edit with live update. A compute
 * configures, computes, takes the outputs and moves them into the data model, then reports in the
 * result label. Custom widgets given before init() wait in m_pendingCustomWidgets until the
 * properties widget exists. The accessors return null until init() has run.
 */
#include "Host/Gui/DefaultAlgorithmController.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Algorithms/StreamAlgorithm.h"
#include "Host/Core/Log.h"
#include "Host/Gui/PropertiesWidget.h"
#include "Host/Plugin/ApplicationController.h"

namespace Kestrova {

namespace {

const char* const logCategory = "DefaultAlgorithmController";

}  // namespace

DefaultAlgorithmController::DefaultAlgorithmController(
	Algorithm* algorithm, const std::string& title, bool ownResultDisplay, bool liveUpdate, QWidget* parent)
	: AlgorithmController(algorithm, parent)
	, m_title(title)
	, m_ownResultDisplay(ownResultDisplay)
	, m_configureOnChanged(liveUpdate)
{}

DefaultAlgorithmController::~DefaultAlgorithmController() = default;

void DefaultAlgorithmController::init()
{
	auto* layout = new QVBoxLayout(this);
	// An empty title adds no title label.
	if (!m_title.empty())
		layout->addWidget(new QLabel(QString::fromStdString(m_title), this));
	m_properties = new PropertiesWidget(this);
	m_properties->setSplitCamelCase(m_splitCamelCase);
	layout->addWidget(m_properties);
	m_computeButton = new QPushButton(tr("Compute"), this);
	layout->addWidget(m_computeButton);
	// Without this label showResult() finds it null and does nothing, so a panel with its own
	// result display gets no outcome line.
	if (!m_ownResultDisplay)
	{
		m_resultLabel = new QLabel(this);
		m_resultLabel->setObjectName("resultLabel");
		m_resultLabel->setWordWrap(true);
		m_resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
		// Hidden until the first compute reports something.
		m_resultLabel->hide();
		layout->addWidget(m_resultLabel);
	}
	// The stretch stays the last item; LiveHandEyeController inserts its row two items from the
	// end and relies on this order.
	layout->addStretch();
	connect(m_computeButton, &QPushButton::clicked, this, [this] { onCompute(); });
	connect(m_properties, &PropertiesWidget::parameterChanged, this,
		[this](const QString& key) { onParameterChanged(key.toStdString()); });
	// First fill of the editors; this also hands over the custom widgets queued before init().
	updatePropertiesWidget();
}

void DefaultAlgorithmController::setCustomWidget(const std::string& parameterName, std::unique_ptr<QWidget> widget)
{
	// A second widget for the same name replaces the waiting one, and the unique_ptr deletes the
	// earlier widget.
	m_pendingCustomWidgets[parameterName] = std::move(widget);
	if (m_properties)
		updatePropertiesWidget();
}

void DefaultAlgorithmController::setSplitCamelCase(bool split)
{
	m_splitCamelCase = split;
	if (m_properties)
		m_properties->setSplitCamelCase(split);
}

QWidget* DefaultAlgorithmController::customWidget(const std::string& parameterName) const
{
	return m_properties ? m_properties->customWidget(parameterName) : nullptr;
}

QWidget* DefaultAlgorithmController::editor(const std::string& parameterName) const
{
	return m_properties ? m_properties->editor(parameterName) : nullptr;
}

std::string DefaultAlgorithmController::displayLabel(const std::string& name, bool splitCamelCase)
{
	return PropertiesWidget::displayLabel(name, splitCamelCase);
}

void DefaultAlgorithmController::updatePropertiesWidget()
{
	// Pending custom widgets stay queued until both the editors and an algorithm exist.
	if (!m_properties || !algorithm())
		return;
	// The widgets are moved out one by one, and clear() then drops the emptied entries.
	for (auto& [name, widget] : m_pendingCustomWidgets)
		m_properties->setCustomWidget(name, std::move(widget));
	m_pendingCustomWidgets.clear();

	Properties shown;
	// The algorithm writes its current parameters into shown, so the editors always start from the
	// algorithm's values.
	algorithm()->configuration(&shown);
	m_properties->setProperties(shown);
}

Properties DefaultAlgorithmController::editedProperties() const
{
	return m_properties ? m_properties->editedProperties() : Properties();
}

void DefaultAlgorithmController::onCompute()
{
	Algorithm* computed = algorithm();
	if (!computed)
		return;
	// The editors are applied again even when live update already configured the algorithm.
	Properties edited = editedProperties();
	computed->configure(&edited);
	// Falls back to the id when the algorithm has no name, so log lines never quote an empty name.
	const std::string name = computed->name().empty() ? computed->id() : computed->name();
	// An exception must not leave the button's handler: it would end the application.
	try
	{
		computed->compute();
	}
	catch (const std::exception& e)
	{
		Log::log(Log::Error, logCategory, "\"" + name + "\" failed: " + e.what());
		showResult(tr("The computation failed; the log says why."), true);
		return;
	}
	// The output is taken before the status check, so a failed computation's items leave the
	// algorithm and are dropped with output at a return below.
	OwningDataList output = computed->takeOutput();
	// A stream handed out belongs to the data model from now on: the algorithm
	// must not reach it any more (a later compute makes a new one).
	if (auto* streamAlgorithm = dynamic_cast<StreamAlgorithmBase*>(computed))
		streamAlgorithm->resetStream();
	// A computation can fail without throwing; the status catches that case.
	if (computed->status() == Algorithm::Error)
	{
		if (!output.empty())
			Log::log(Log::Warning, logCategory,
				"\"" + name + "\" failed; its " + std::to_string(output.size()) + " output item(s) are dropped.");
		showResult(tr("The computation failed; the log says why."), true);
		return;
	}
	const std::vector<std::string> added = addOutputsToDataModel(std::move(output));
	// Empty when there was no output, no application, or the data model accepted none of the
	// items.
	if (added.empty())
	{
		showResult(tr("Computed; nothing was added to the data."), false);
		return;
	}
	QString names;
	// For example, added items "cloud" and "pose" give the text "cloud", "pose", each name in
	// quotes.
	for (const std::string& item : added)
		names += (names.isEmpty() ? QStringLiteral("\"") : QStringLiteral(", \"")) + QString::fromStdString(item) + "\"";
	showResult(tr("Added to the data: %1.").arg(names), false);
}

std::vector<std::string> DefaultAlgorithmController::addOutputsToDataModel(OwningDataList output)
{
	std::vector<std::string> added;
	if (output.empty())
		return added;
	ApplicationController* application = applicationController();
	if (!application)
	{
		Log::log(Log::Error, logCategory,
			"The panel belongs to no application that could keep the " + std::to_string(output.size()) +
				" output item(s); they are dropped");
		return added;
	}
	const std::string algorithmName = algorithm()->name().empty() ? algorithm()->id() : algorithm()->name();
	// An unnamed item takes the algorithm's name; only the names whose add() returned true are
	// reported.
	for (auto& item : output.extractAll<Data>())
	{
		const std::string name = item->name().empty() ? algorithmName : item->name();
		if (application->dataModel().add(std::move(item), name))
			added.push_back(name);
	}
	return added;
}

void DefaultAlgorithmController::showResult(const QString& text, bool failed)
{
	if (!m_resultLabel)
		return;
	m_resultLabel->setText(text);
	// An empty style sheet on success takes away the red of an earlier failure.
	m_resultLabel->setStyleSheet(
		failed ? QStringLiteral("QLabel { color: white; background-color: rgb(150, 20, 20); padding: 3px; }") : QString());
	m_resultLabel->show();
}

void DefaultAlgorithmController::onParameterChanged(const std::string&)
{
	// Without live update, edits reach the algorithm only when Compute is pressed.
	if (m_configureOnChanged && algorithm())
	{
		Properties edited = editedProperties();
		algorithm()->configure(&edited);
	}
}

}  // namespace Kestrova
