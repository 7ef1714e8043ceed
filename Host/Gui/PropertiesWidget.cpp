/*
 * Builds one form row per parameter of a copied Properties block, choosing an editor from the
 * parameter's type, attributes and text, and adds a nested PropertiesWidget in a group box for
 * each sub-block. rebuild() clears the form and recreates every row; m_editors remembers each
 * editor's kind and widgets so editedText and editedValue can turn them back into text or typed
 * values for editedProperties and writeProperties, which recurse into the nested widgets. Every
 * edit is emitted through reportChange, whose counter lets clearRows defer deleting widgets when a
 * listener rebuilds from inside an editor's signal. Custom widgets survive rebuilds and are only
 * moved in and out of the form.
 */
#include "Host/Gui/PropertiesWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <cctype>

#include "Host/Config/ValueText.h"
#include "Host/Core/StringUtils.h"

namespace Kestrova {

namespace {

/// Longer lists are edited as one text: a row of fifty fields helps nobody.
const size_t maxNumberFields = 16;

/// Decimal or scientific notation, signed; what a real-valued parameter accepts.
const QRegularExpression realNumberPattern(QStringLiteral("[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));

// A missing attribute counts as false; only the exact text "true" is true.
bool isTrue(const Properties& block, const std::string& key, const std::string& attribute)
{
	std::string value;
	return block.paramAttribute(key, attribute, value) && value == "true";
}

bool isReal(std::string_view text)
{
	double value = 0.0;
	return PropertiesDetail::parseReal(text, value);
}

/// The words of a text that holds a list of numbers; empty for any other text.
/// A list is written with a blank after each number, so "5 " is a list of one
/// number while "5" is a single number.
std::vector<std::string> numberWords(const std::string& text)
{
	std::vector<std::string> words;
	auto views = PropertiesDetail::splitWords(text);
	// Examples: "1 2 3 " and "1 2" give their numbers, "5 " gives one word, "5" and "1 a" give
	// none, and seventeen numbers give none, so they get a plain text field.
	const bool listForm = !text.empty() && std::isspace(static_cast<unsigned char>(text.back()));
	if (views.empty() || views.size() > maxNumberFields || (views.size() == 1 && !listForm))
		return words;
	for (auto view : views)
	{
		if (!isReal(view))
			return {};
		words.emplace_back(view);
	}
	return words;
}

std::vector<std::string> choices(const Properties& block, const std::string& key, const std::string& attribute)
{
	std::string text;
	// A missing or empty attribute gives no choices, which sends addRow past the combo box cases.
	if (!block.paramAttribute(key, attribute, text) || text.empty())
		return {};
	return String::split(text, ",", String::SplitTrim);
}

}  // namespace

PropertiesWidget::PropertiesWidget(QWidget* parent)
	: QWidget(parent)
{
	m_form = new QFormLayout(this);
	// No margins, so a nested form lines up with the rows of its parent.
	m_form->setContentsMargins(0, 0, 0, 0);
}

PropertiesWidget::PropertiesWidget(const Properties& properties, QWidget* parent)
	: PropertiesWidget(parent)
{
	setProperties(properties);
}

PropertiesWidget::~PropertiesWidget() = default;

void PropertiesWidget::setProperties(const Properties& properties)
{
	// A copy: later changes to the caller's block are not seen.
	m_shown = properties;
	rebuild();
}

void PropertiesWidget::setSplitCamelCase(bool split)
{
	// An unchanged setting costs no rebuild.
	if (split == m_splitCamelCase)
		return;
	m_splitCamelCase = split;
	rebuild();
}

void PropertiesWidget::setCustomWidget(const std::string& key, std::unique_ptr<QWidget> widget)
{
	// Rows are cleared first so the old custom widget is out of the form before it is deleted.
	clearRows();
	if (auto old = m_customWidgets.find(key); old != m_customWidgets.end())
	{
		delete old->second;
		m_customWidgets.erase(old);
	}
	// A null widget only removes the custom widget, giving the key its normal editor back.
	if (widget)
	{
		widget->setParent(this);
		m_customWidgets[key] = widget.release();
	}
	rebuild();
}

QWidget* PropertiesWidget::customWidget(const std::string& key) const
{
	auto it = m_customWidgets.find(key);
	return it == m_customWidgets.end() ? nullptr : it->second;
}

QWidget* PropertiesWidget::editor(const std::string& key) const
{
	auto it = m_editors.find(key);
	return it == m_editors.end() ? nullptr : it->second.widget;
}

std::string PropertiesWidget::displayLabel(const std::string& name, bool splitCamelCase)
{
	if (!splitCamelCase)
		return name;
	std::string label;
	for (size_t i = 0; i < name.size(); ++i)
	{
		char c = name[i];
		// Example: "maxVelocity" gives "Max Velocity"; "maxHTTPPort" gives "Max HTTPPort", since a
		// capital after a capital starts no new word.
		bool boundary =
			i > 0 && std::isupper(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(name[i - 1]));
		if (boundary)
			label += ' ';
		label += i == 0 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
	}
	return label;
}

void PropertiesWidget::reportChange(const QString& key)
{
	// A counter, not a flag: a nested widget's edit runs its own reportChange and then this one's,
	// so emissions nest.
	++m_reporting;
	Q_EMIT parameterChanged(key);
	--m_reporting;
}

void PropertiesWidget::clearRows()
{
	// Custom widgets belong to the panel across rebuilds: their rows are taken
	// out of the form before the form deletes what remains.
	for (auto& [key, widget] : m_customWidgets)
	{
		// A custom widget not in the form, hidden or not yet added, has no row to take.
		if (m_form->indexOf(widget) < 0)
			continue;
		// Taking the row keeps the custom widget alive; only the generated label and the layout
		// item are deleted, and the widget is hidden while it waits outside the form.
		QFormLayout::TakeRowResult row = m_form->takeRow(widget);
		if (row.labelItem)
		{
			delete row.labelItem->widget();
			delete row.labelItem;
		}
		delete row.fieldItem;
		widget->hide();
	}
	// A listener that rebuilds the editors from inside an editor's own signal
	// must not delete that editor while it is still emitting: the old rows then
	// go when control is back in the event loop.
	while (m_form->rowCount() > 0)
	{
		// With no emission in progress, removeRow deletes the row's widgets at once.
		if (m_reporting == 0)
		{
			m_form->removeRow(0);
			continue;
		}
		QFormLayout::TakeRowResult row = m_form->takeRow(0);
		for (QLayoutItem* item : {row.labelItem, row.fieldItem})
		{
			if (!item)
				continue;
			if (QWidget* widget = item->widget())
			{
				widget->hide();
				widget->deleteLater();
			}
			delete item;
		}
	}
	// The editor pointers are dangling or about to be; nested widgets go with their group boxes.
	m_editors.clear();
	m_subWidgets.clear();
}

void PropertiesWidget::rebuild()
{
	clearRows();
	// Rows appear in the order paramNames gives.
	for (const auto& key : m_shown.paramNames())
		addRow(key);
	// A parameter stored as a sub-block (a SubProperty) has no editor of its own:
	// only a custom widget can show it.
	for (const auto& [key, widget] : m_customWidgets)
	{
		// A custom widget whose key is a plain parameter got its row in addRow already; only
		// sub-block keys are placed here.
		if (!m_shown.hasParam(key) && m_shown.subProperties(key))
		{
			m_form->addRow(QString::fromStdString(displayLabel(key, m_splitCamelCase)), widget);
			widget->show();
		}
	}
	for (const Properties* sub : m_shown.allSubProperties())
	{
		const std::string& name = sub->name();
		// Unnamed sub-blocks, a repeated name and names shown by a custom widget get no box.
		if (name.empty() || m_subWidgets.count(name) || m_customWidgets.count(name))
			continue;
		auto* box = new QGroupBox(QString::fromStdString(displayLabel(name, m_splitCamelCase)), this);
		auto* layout = new QVBoxLayout(box);
		layout->setContentsMargins(3, 3, 3, 3);
		auto* nested = new PropertiesWidget(box);
		nested->setSplitCamelCase(m_splitCamelCase);
		nested->setProperties(*sub);
		layout->addWidget(nested);
		// Example: an edit of "gain" inside sub-block "pid" is reported as "pid/gain".
		connect(nested, &PropertiesWidget::parameterChanged, this,
			[this, name](const QString& key) { reportChange(QString::fromStdString(name + "/") + key); });
		m_form->addRow(box);
		m_subWidgets[name] = nested;
	}
}

void PropertiesWidget::addRow(const std::string& key)
{
	if (isTrue(m_shown, key, "hidden"))
		return;
	std::string label;
	if (!m_shown.paramAttribute(key, "label", label) || label.empty())
		label = displayLabel(key, m_splitCamelCase);
	QString rowLabel = QString::fromStdString(label);

	if (auto custom = m_customWidgets.find(key); custom != m_customWidgets.end())
	{
		m_form->addRow(rowLabel, custom->second);
		custom->second->show();
		return;
	}

	std::string text;
	m_shown.param(key, text);
	const QString qKey = QString::fromStdString(key);
	auto changed = [this, qKey] { reportChange(qKey); };
	Editor editor;
	const auto type = m_shown.paramType(key);
	const auto values = choices(m_shown, key, "values");
	const auto keys = choices(m_shown, key, "keys");
	const auto words = numberWords(text);

	// The order of these cases decides the editor: a "values" attribute wins over Path, boolean
	// and number detection.
	if (type == PropertiesDetail::KeyedChoice && !values.empty())
	{
		auto* combo = new QComboBox(this);
		for (size_t i = 0; i < values.size(); ++i)
			combo->addItem(QString::fromStdString(values[i]), QString::fromStdString(i < keys.size() ? keys[i] : values[i]));
		int index = combo->findData(QString::fromStdString(text));
		combo->setCurrentIndex(index >= 0 ? index : 0);
		connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, changed);
		editor.kind = Kind::KeyedChoice;
		editor.widget = combo;
	}
	else if (!values.empty())
	{
		auto* combo = new QComboBox(this);
		for (const auto& choice : values)
			combo->addItem(QString::fromStdString(choice));
		int index = 0;
		// An integer value is read as an index; an index outside the list leaves the combo box on
		// its first item.
		if (m_shown.param(key, index))
		{
			editor.kind = Kind::IndexChoice;
			if (index >= 0 && index < combo->count())
				combo->setCurrentIndex(index);
		}
		else
		{
			editor.kind = Kind::TextChoice;
			combo->setCurrentText(QString::fromStdString(text));
		}
		connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, changed);
		editor.widget = combo;
	}
	else if (type == PropertiesDetail::Path)
	{
		editor.kind = Kind::Path;
		editor.row = makePathEditor(key, text, editor);
		// The text field, not its holder, so editor() and editedText reach the value directly.
		editor.widget = editor.fields.front();
	}
	else if (text == "true" || text == "false")
	{
		auto* check = new QCheckBox(this);
		check->setChecked(text == "true");
		connect(check, &QCheckBox::toggled, this, changed);
		editor.kind = Kind::Check;
		editor.widget = check;
	}
	else if (!words.empty())
	{
		editor.kind = Kind::Numbers;
		editor.widget = makeNumbersEditor(key, words, editor);
	}
	else
	{
		auto* line = new QLineEdit(QString::fromStdString(text), this);
		// The validator is added only when the initial text is a number, so a text parameter
		// accepts any input.
		if (isReal(text))
			line->setValidator(new QRegularExpressionValidator(realNumberPattern, line));
		connect(line, &QLineEdit::editingFinished, this, changed);
		editor.kind = Kind::Text;
		editor.widget = line;
	}
	if (!editor.row)
		editor.row = editor.widget;
	editor.widget->setObjectName(qKey);
	// Disables the whole row, including a path's browse button.
	editor.row->setEnabled(!isTrue(m_shown, key, "read-only"));
	m_form->addRow(rowLabel, editor.row);
	m_editors[key] = std::move(editor);
}

QWidget* PropertiesWidget::makeNumbersEditor(const std::string& key, const std::vector<std::string>& words, Editor& editor)
{
	auto* holder = new QWidget(this);
	auto* grid = new QGridLayout(holder);
	grid->setContentsMargins(0, 0, 0, 0);
	const int count = static_cast<int>(words.size());
	// Example: 16 numbers give a 4 x 4 grid, 9 a 3 x 3 grid, 6 one row of six.
	const int columns = count == 16 ? 4 : count == 9 ? 3 : count;
	for (int i = 0; i < count; ++i)
	{
		auto* field = new QLineEdit(QString::fromStdString(words[i]), holder);
		field->setObjectName(QString::fromStdString(key + "_" + std::to_string(i)));
		field->setValidator(new QRegularExpressionValidator(realNumberPattern, field));
		field->setMinimumWidth(40);
		connect(field, &QLineEdit::editingFinished, this, [this, qKey = QString::fromStdString(key)] { reportChange(qKey); });
		grid->addWidget(field, i / columns, i % columns);
		editor.fields.push_back(field);
	}
	// Kept so editedText can replace unreadable fields and recognise an untouched list.
	editor.shownWords = words;
	return holder;
}

QWidget* PropertiesWidget::makePathEditor(const std::string& key, const std::string& text, Editor& editor)
{
	auto* holder = new QWidget(this);
	auto* row = new QHBoxLayout(holder);
	row->setContentsMargins(0, 0, 0, 0);
	auto* line = new QLineEdit(QString::fromStdString(text), holder);
	auto* browse = new QToolButton(holder);
	browse->setText(QStringLiteral("..."));
	row->addWidget(line, 1);
	row->addWidget(browse);
	const QString qKey = QString::fromStdString(key);
	connect(line, &QLineEdit::editingFinished, this, [this, qKey] { reportChange(qKey); });
	connect(browse, &QToolButton::clicked, this, [this, line, qKey] {
		QString chosen = QFileDialog::getOpenFileName(this, tr("Choose a file"), line->text());
		// A cancelled dialog changes nothing and reports nothing.
		if (chosen.isEmpty())
			return;
		line->setText(chosen);
		reportChange(qKey);
	});
	editor.fields.push_back(line);
	return holder;
}

std::string PropertiesWidget::editedText(const std::string& key, const Editor& editor) const
{
	switch (editor.kind)
	{
		case Kind::IndexChoice: return std::to_string(static_cast<QComboBox*>(editor.widget)->currentIndex());
		case Kind::TextChoice: return static_cast<QComboBox*>(editor.widget)->currentText().toStdString();
		case Kind::KeyedChoice: return static_cast<QComboBox*>(editor.widget)->currentData().toString().toStdString();
		case Kind::Check: return static_cast<QCheckBox*>(editor.widget)->isChecked() ? "true" : "false";
		case Kind::Text: return static_cast<QLineEdit*>(editor.widget)->text().toStdString();
		case Kind::Path: return editor.fields.front()->text().toStdString();
		case Kind::Numbers:
		{
			bool untouched = true;
			std::string list;
			for (size_t i = 0; i < editor.fields.size(); ++i)
			{
				std::string word = editor.fields[i]->text().toStdString();
				// A field left empty or half-typed keeps the number it showed.
				if (!isReal(word))
					word = editor.shownWords[i];
				untouched = untouched && word == editor.shownWords[i];
				list += word;
				list += ' ';
			}
			if (untouched)
			{
				std::string shown;
				m_shown.param(key, shown);
				return shown;
			}
			return list;
		}
	}
	return {};
}

bool PropertiesWidget::editedValue(const std::string& key, const Editor& editor, Properties& target) const
{
	switch (editor.kind)
	{
		// Index and check state are stored typed; every other kind is stored as its text.
		case Kind::IndexChoice: target.setParam(key, static_cast<QComboBox*>(editor.widget)->currentIndex()); return true;
		case Kind::Check: target.setParam(key, static_cast<QCheckBox*>(editor.widget)->isChecked()); return true;
		default: target.setParam(key, editedText(key, editor)); return true;
	}
}

Properties PropertiesWidget::editedProperties() const
{
	Properties edited;
	// Only keys with editors: hidden keys and keys shown by a custom widget are absent.
	for (const auto& [key, editor] : m_editors)
		editedValue(key, editor, edited);
	for (const auto& [name, nested] : m_subWidgets)
		edited.subProperties(name, true)->copyFrom(nested->editedProperties());
	return edited;
}

void PropertiesWidget::writeProperties(Properties* target) const
{
	if (!target)
		return;
	// Copying the shown block first keeps types, attributes, hidden keys and sub-blocks; the
	// editors then overwrite only their own keys.
	target->copyFrom(m_shown);
	for (const auto& [key, editor] : m_editors)
		editedValue(key, editor, *target);
	for (const auto& [name, nested] : m_subWidgets)
		nested->writeProperties(target->subProperties(name, true));
}

}  // namespace Kestrova
