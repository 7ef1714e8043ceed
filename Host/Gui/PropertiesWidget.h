#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "Host/Config/Properties.h"

class QFormLayout;
class QLineEdit;

namespace Kestrova {

/// Editors for the parameters of one Properties block, one form row each, and the
/// edited values read back as a block.
///
/// The editor of a parameter follows its type and attributes, since a block holds
/// every value as text:
/// - attribute "hidden" = "true": no row;
/// - a custom widget set for the key: that widget (also for a key that names a
///   sub-block, which has no editor of its own);
/// - type KeyedChoice: a combo box showing the "values" attribute's entries and
///   writing the "keys" entry at the same position;
/// - a non-empty "values" attribute (type EnumChoice or any other): a combo box;
///   an integer value is its index, any other value its text;
/// - type Path: a text field with a button that opens a file chooser;
/// - "true" or "false": a check box;
/// - a list of numbers (an Eigen vector or matrix, a std::vector: each number
///   followed by a blank, or several numbers): one field per number, laid out as
///   a 4 x 4 or 3 x 3 grid for 16 or 9 numbers, in one row otherwise;
/// - anything else: a text field (for a number, limited to number input).
/// A sub-block without a custom widget gets a titled box with editors of its
/// own; their edits are reported as "<sub-block>/<key>".
/// Attribute "read-only" = "true" disables the editor; attribute "label" replaces
/// the key as row label.
///
/// Values a user did not touch read back with exactly the text they were given,
/// so an unedited block survives a round trip unchanged.
///
/// GUI thread only.
class PropertiesWidget : public QWidget
{
	Q_OBJECT

public:
	explicit PropertiesWidget(QWidget* parent = nullptr);
	/// Shows the block's parameters at once.
	explicit PropertiesWidget(const Properties& properties, QWidget* parent = nullptr);
	~PropertiesWidget() override;

	/// Replaces every editor by editors for this block; custom widgets stay.
	void setProperties(const Properties& properties);
	/// The block as last given to setProperties.
	const Properties& shownProperties() const { return m_shown; }

	/// Shows "maxVelocity" as "Max Velocity" (rebuilds the rows).
	void setSplitCamelCase(bool split);
	bool splitCamelCase() const { return m_splitCamelCase; }

	/// Shows the widget in place of the key's editor; the panel owns it. Takes
	/// effect at once (rebuilding the rows).
	void setCustomWidget(const std::string& key, std::unique_ptr<QWidget> widget);
	QWidget* customWidget(const std::string& key) const;
	/// The editor of a parameter (null when hidden, shown by a custom widget, or
	/// unknown): the combo box, check box or text field (also of a path), or the
	/// holder of a list's fields.
	QWidget* editor(const std::string& key) const;

	/// The values of the editors, as an unnamed block holding only the keys that
	/// have an editor.
	Properties editedProperties() const;
	/// Merges the shown block with the edited values in place into the target:
	/// types, defaults, attributes, hidden keys and sub-blocks come along. With a
	/// fresh target this gives the whole edited block.
	void writeProperties(Properties* target) const;

	/// The row label of a key: the key itself, or with split true its camel-case
	/// words separated and the first letter in upper case.
	static std::string displayLabel(const std::string& name, bool splitCamelCase);

Q_SIGNALS:
	/// A user edit of the key's editor (for a text field, when editing finished).
	void parameterChanged(const QString& key);

private:
	enum class Kind
	{
		IndexChoice,
		TextChoice,
		KeyedChoice,
		Check,
		Text,
		Path,
		Numbers
	};
	struct Editor
	{
		Kind kind = Kind::Text;
		/// What editor() hands out: the control holding the value (the text field
		/// of a Path editor), or the holder of a Numbers editor's fields.
		QWidget* widget = nullptr;
		/// What the form row holds (widget, or the text field with its button).
		QWidget* row = nullptr;
		/// The fields of a Numbers editor, the text field of a Path editor.
		std::vector<QLineEdit*> fields;
		/// The words shown by a Numbers editor, used for fields left unreadable.
		std::vector<std::string> shownWords;
	};

	void rebuild();
	void clearRows();
	/// Emits parameterChanged, noting that an editor's signal is being handled.
	void reportChange(const QString& key);
	void addRow(const std::string& key);
	QWidget* makeNumbersEditor(const std::string& key, const std::vector<std::string>& words, Editor& editor);
	QWidget* makePathEditor(const std::string& key, const std::string& text, Editor& editor);
	std::string editedText(const std::string& key, const Editor& editor) const;
	bool editedValue(const std::string& key, const Editor& editor, Properties& target) const;

	Properties m_shown;
	bool m_splitCamelCase = false;
	/// Nesting depth of parameterChanged emissions.
	int m_reporting = 0;
	QFormLayout* m_form = nullptr;
	std::map<std::string, Editor> m_editors;
	/// Owned through the Qt parent (this); kept across rebuilds.
	std::map<std::string, QWidget*> m_customWidgets;
	/// The editors of the sub-blocks, by name; owned by their form rows.
	std::map<std::string, PropertiesWidget*> m_subWidgets;
};

}  // namespace Kestrova
