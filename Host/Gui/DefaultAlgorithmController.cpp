#include "Host/Gui/DefaultAlgorithmController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Core/StringUtils.h"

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
	m_form = new QFormLayout();
	layout->addLayout(m_form);
	m_computeButton = new QPushButton(tr("Compute"), this);
	m_computeButton->setVisible(m_showCompute);
	layout->addWidget(m_computeButton);
	layout->addStretch();
	connect(m_computeButton, &QPushButton::clicked, this, [this] { onCompute(); });
	updatePropertiesWidget();
}

void DefaultAlgorithmController::setCustomWidget(const std::string& parameterName, std::unique_ptr<QWidget> widget)
{
	m_pendingCustomWidgets[parameterName] = std::move(widget);
	if (m_form)
		updatePropertiesWidget();
}

QWidget* DefaultAlgorithmController::customWidget(const std::string& parameterName) const
{
	auto it = m_customWidgets.find(parameterName);
	return it == m_customWidgets.end() ? nullptr : it->second;
}

QWidget* DefaultAlgorithmController::editor(const std::string& parameterName) const
{
	auto it = m_editors.find(parameterName);
	return it == m_editors.end() ? nullptr : it->second;
}

std::string DefaultAlgorithmController::displayLabel(const std::string& name, bool splitCamelCase)
{
	if (!splitCamelCase)
		return name;
	std::string label;
	for (size_t i = 0; i < name.size(); ++i)
	{
		char c = name[i];
		bool boundary =
			i > 0 && std::isupper(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(name[i - 1]));
		if (boundary)
			label += ' ';
		label += i == 0 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
	}
	return label;
}

void DefaultAlgorithmController::updatePropertiesWidget()
{
	if (!m_form || !algorithm())
		return;
	while (m_form->rowCount() > 0)
		m_form->removeRow(0);
	m_editors.clear();
	for (auto& [name, widget] : m_pendingCustomWidgets)
		m_customWidgets[name] = widget.release();
	m_pendingCustomWidgets.clear();

	m_shown = Properties();
	algorithm()->configuration(&m_shown);
	for (const auto& key : m_shown.paramNames())
		addEditor(m_shown, key);
	// A parameter stored as a sub-block (a SubProperty) has no editor of its own:
	// only a custom widget can show it.
	for (const auto& [key, widget] : m_customWidgets)
		if (!m_shown.hasParam(key) && m_shown.subProperties(key))
			m_form->addRow(QString::fromStdString(displayLabel(key, m_splitCamelCase)), widget);
}

void DefaultAlgorithmController::addEditor(const Properties& block, const std::string& key)
{
	std::string hidden, readOnly, label, values;
	if (block.paramAttribute(key, "hidden", hidden) && hidden == "true")
		return;
	if (!block.paramAttribute(key, "label", label) || label.empty())
		label = displayLabel(key, m_splitCamelCase);
	QString rowLabel = QString::fromStdString(label);

	if (auto custom = m_customWidgets.find(key); custom != m_customWidgets.end())
	{
		m_form->addRow(rowLabel, custom->second);
		return;
	}

	std::string text;
	block.param(key, text);
	QWidget* editor = nullptr;
	if (block.paramAttribute(key, "values", values) && !values.empty())
	{
		auto* combo = new QComboBox(this);
		for (const auto& choice : String::split(values, ","))
			combo->addItem(QString::fromStdString(String::trimCopy(choice)));
		int index = 0;
		if (block.param(key, index) && index >= 0 && index < combo->count())
			combo->setCurrentIndex(index);
		else
			combo->setCurrentText(QString::fromStdString(text));
		connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, key] { onParameterChanged(key); });
		editor = combo;
	}
	else if (text == "true" || text == "false")
	{
		auto* check = new QCheckBox(this);
		check->setChecked(text == "true");
		connect(check, &QCheckBox::toggled, this, [this, key] { onParameterChanged(key); });
		editor = check;
	}
	else
	{
		auto* line = new QLineEdit(QString::fromStdString(text), this);
		connect(line, &QLineEdit::editingFinished, this, [this, key] { onParameterChanged(key); });
		editor = line;
	}
	editor->setObjectName(QString::fromStdString(key));
	editor->setEnabled(!(block.paramAttribute(key, "read-only", readOnly) && readOnly == "true"));
	m_editors[key] = editor;
	m_form->addRow(rowLabel, editor);
}

Properties DefaultAlgorithmController::editedProperties() const
{
	Properties edited;
	for (const auto& [key, editor] : m_editors)
	{
		if (auto* combo = qobject_cast<QComboBox*>(editor))
		{
			int asIndex = 0;
			if (m_shown.param(key, asIndex))
				edited.setParam(key, combo->currentIndex());
			else
				edited.setParam(key, combo->currentText().toStdString());
		}
		else if (auto* check = qobject_cast<QCheckBox*>(editor))
			edited.setParam(key, check->isChecked());
		else if (auto* line = qobject_cast<QLineEdit*>(editor))
			edited.setParam(key, line->text().toStdString());
	}
	return edited;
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
