#include "Host/Gui/DefaultAlgorithmController.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Gui/PropertiesWidget.h"

namespace Kestrova {

DefaultAlgorithmController::DefaultAlgorithmController(
	Algorithm* algorithm, const std::string& title, bool showCompute, bool liveUpdate, QWidget* parent)
	: AlgorithmController(algorithm, parent)
	, m_title(title)
	, m_showCompute(showCompute)
	, m_configureOnChanged(liveUpdate)
{}

DefaultAlgorithmController::~DefaultAlgorithmController() = default;

void DefaultAlgorithmController::init()
{
	auto* layout = new QVBoxLayout(this);
	if (!m_title.empty())
		layout->addWidget(new QLabel(QString::fromStdString(m_title), this));
	m_properties = new PropertiesWidget(this);
	m_properties->setSplitCamelCase(m_splitCamelCase);
	layout->addWidget(m_properties);
	m_computeButton = new QPushButton(tr("Compute"), this);
	m_computeButton->setVisible(m_showCompute);
	layout->addWidget(m_computeButton);
	layout->addStretch();
	connect(m_computeButton, &QPushButton::clicked, this, [this] { onCompute(); });
	connect(m_properties, &PropertiesWidget::parameterChanged, this,
		[this](const QString& key) { onParameterChanged(key.toStdString()); });
	updatePropertiesWidget();
}

void DefaultAlgorithmController::setCustomWidget(const std::string& parameterName, std::unique_ptr<QWidget> widget)
{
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
	if (!m_properties || !algorithm())
		return;
	for (auto& [name, widget] : m_pendingCustomWidgets)
		m_properties->setCustomWidget(name, std::move(widget));
	m_pendingCustomWidgets.clear();

	Properties shown;
	algorithm()->configuration(&shown);
	m_properties->setProperties(shown);
}

Properties DefaultAlgorithmController::editedProperties() const
{
	return m_properties ? m_properties->editedProperties() : Properties();
}

void DefaultAlgorithmController::onCompute()
{
	if (!algorithm())
		return;
	Properties edited = editedProperties();
	algorithm()->configure(&edited);
	algorithm()->compute();
}

void DefaultAlgorithmController::onParameterChanged(const std::string&)
{
	if (m_configureOnChanged && algorithm())
	{
		Properties edited = editedProperties();
		algorithm()->configure(&edited);
	}
}

}  // namespace Kestrova
