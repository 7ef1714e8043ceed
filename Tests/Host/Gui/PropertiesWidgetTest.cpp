/*
 * Checks that PropertiesWidget picks an editor for each kind of parameter in a Properties block,
 * writes edits back under the right keys, keeps custom widgets across rebuilds and builds nested
 * widgets for sub-blocks. sampleBlock supplies one parameter of each kind, with its type and
 * attributes: values, keys, hidden, read-only and label. numberFields digs the line edits out of
 * the grid editors used for vectors and matrices. Editors are reached by key through editor(),
 * changed by setting text, index or check state, and read back through writeProperties or
 * editedProperties.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>

#include <Eigen/Core>

#include "Host/Config/ParamType.h"
#include "Host/Gui/PropertiesWidget.h"

#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;

namespace {

/// A block with one parameter of every kind the panels show.
Properties sampleBlock()
{
	Properties block("Controller");
	block.setParam("enabled", true);
	// mode stores index 1 into the comma-separated values, so its combo shows "Careful". The space
	// after each comma is not part of the shown text.
	block.setParam("mode", 1);
	block.setParamAttribute("mode", "values", "Off, Careful, Compliant");
	block.setParamType("mode", PropertiesDetail::EnumChoice);
	// axis stores the text itself, one of the listed values, so its combo shows "Z".
	block.setParam("axis", std::string("Z"));
	block.setParamAttribute("axis", "values", "X,Y,Z");
	block.setParam("robot", std::string("ur5e"));
	// KeyedChoice stores a key and shows the value at the same position: "ur5e" shows "Universal
	// Robots UR5e", and picking index 0 writes back "ur5".
	block.setParamType("robot", PropertiesDetail::KeyedChoice);
	block.setParamAttribute("robot", "keys", "ur5,ur5e");
	block.setParamAttribute("robot", "values", "Universal Robots UR5, Universal Robots UR5e");
	// A three-element vector becomes three fields in three columns, the 4x4 matrix 16 fields in
	// four columns, and the one-element vector a single field.
	block.setParam("stiffness", Eigen::Vector3d(1000.0, 1000.0, 1000.0));
	block.setParam("pose", Eigen::Matrix4d::Identity().eval());
	block.setParam("single", std::vector<double>{0.5});
	// A double gets a line edit with a validator, while the plain string name gets none.
	block.setParam("force", 10.25);
	block.setParam("name", std::string("left arm"));
	block.setParam("mesh", std::string("/tmp/tool.stl"));
	// The Path type adds a tool button beside the line edit.
	block.setParamType("mesh", PropertiesDetail::Path);
	block.setParam("secret", std::string("x"));
	// Hidden means no editor, yet writeProperties still carries the value "x".
	block.setParamAttribute("secret", "hidden", "true");
	block.setParam("fixed", 1.5);
	// Read-only means the editor exists but is disabled.
	block.setParamAttribute("fixed", "read-only", "true");
	// The label attribute replaces the key as the form's label text.
	block.setParamAttribute("force", "label", "Force (N)");
	// A sub-block, which gets its own nested widget. Its matrix text, trailing space included,
	// must read back unchanged.
	block.addSubProperties("Instance")->setParam("World_T_Base", std::string("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "));
	return block;
}

// Returns the widgets of the editor's grid layout in item order, each cast to a line edit. The
// list is empty for a null editor or for one without a grid, such as a check box.
std::vector<QLineEdit*> numberFields(QWidget* editor)
{
	std::vector<QLineEdit*> fields;
	auto* grid = editor ? qobject_cast<QGridLayout*>(editor->layout()) : nullptr;
	if (!grid)
		return fields;
	for (int i = 0; i < grid->count(); ++i)
		fields.push_back(qobject_cast<QLineEdit*>(grid->itemAt(i)->widget()));
	return fields;
}

}  // namespace

TEST(PropertiesWidget, EditorFollowsEachParameterKind)
{
	Testing::qtApplication();
	PropertiesWidget widget(sampleBlock());

	EXPECT_TRUE(qobject_cast<QCheckBox*>(widget.editor("enabled")));
	auto* mode = qobject_cast<QComboBox*>(widget.editor("mode"));
	ASSERT_TRUE(mode);
	EXPECT_EQ(mode->currentText(), "Careful");
	auto* axis = qobject_cast<QComboBox*>(widget.editor("axis"));
	ASSERT_TRUE(axis);
	EXPECT_EQ(axis->currentText(), "Z");
	auto* robot = qobject_cast<QComboBox*>(widget.editor("robot"));
	ASSERT_TRUE(robot);
	EXPECT_EQ(robot->currentText(), "Universal Robots UR5e");

	// The number of fields and grid columns expected for each list-valued key.
	struct ListCase
	{
		std::string key;
		int fields;
		int columns;
	};
	for (const auto& c : {ListCase{"stiffness", 3, 3}, ListCase{"pose", 16, 4}, ListCase{"single", 1, 1}})
	{
		SCOPED_TRACE(c.key);
		auto fields = numberFields(widget.editor(c.key));
		ASSERT_EQ(static_cast<int>(fields.size()), c.fields);
		EXPECT_EQ(qobject_cast<QGridLayout*>(widget.editor(c.key)->layout())->columnCount(), c.columns);
	}
	// Index 5 is the second diagonal element of the identity in either fill order of a 4x4 grid.
	EXPECT_EQ(numberFields(widget.editor("pose"))[5]->text(), "1");

	auto* force = qobject_cast<QLineEdit*>(widget.editor("force"));
	ASSERT_TRUE(force);
	EXPECT_TRUE(force->validator()) << "a number is edited as a number";
	auto* name = qobject_cast<QLineEdit*>(widget.editor("name"));
	ASSERT_TRUE(name);
	EXPECT_FALSE(name->validator());
	auto* mesh = qobject_cast<QLineEdit*>(widget.editor("mesh"));
	ASSERT_TRUE(mesh);
	EXPECT_EQ(mesh->text(), "/tmp/tool.stl");
	EXPECT_TRUE(mesh->parentWidget()->findChild<QToolButton*>()) << "with a button that opens a file chooser";

	EXPECT_EQ(widget.editor("secret"), nullptr);
	ASSERT_TRUE(widget.editor("fixed"));
	EXPECT_FALSE(widget.editor("fixed")->isEnabled());
	// The widget's own layout is a form, so each editor has a label reachable through
	// labelForField.
	auto* form = qobject_cast<QFormLayout*>(widget.layout());
	ASSERT_TRUE(form);
	auto* forceLabel = qobject_cast<QLabel*>(form->labelForField(force));
	ASSERT_TRUE(forceLabel);
	EXPECT_EQ(forceLabel->text(), "Force (N)");
}

TEST(PropertiesWidget, UneditedBlockReadsBackUnchangedAndEditsLandInTheirKeys)
{
	Testing::qtApplication();
	const Properties block = sampleBlock();
	PropertiesWidget widget(block);

	Properties untouched;
	widget.writeProperties(&untouched);
	// The name is copied by hand before comparing, so the comparison covers only parameters and
	// sub-blocks.
	untouched.setName(block.name());
	EXPECT_EQ(untouched, block);

	QSignalSpy changed(&widget, &PropertiesWidget::parameterChanged);
	auto stiffness = numberFields(widget.editor("stiffness"));
	stiffness[1]->setText("2.5");
	// setText alone sends nothing. The one signal comes from editingFinished and carries the key,
	// which is why the count is 1 after both setText calls.
	Q_EMIT stiffness[1]->editingFinished();
	stiffness[2]->setText("");  // left empty: keeps what it showed
	ASSERT_EQ(changed.count(), 1);
	EXPECT_EQ(changed.front().front().toString(), "stiffness");
	// Index 2 is "Compliant" and is stored as 2. Robot index 0 maps back to the key "ur5".
	qobject_cast<QComboBox*>(widget.editor("mode"))->setCurrentIndex(2);
	qobject_cast<QComboBox*>(widget.editor("robot"))->setCurrentIndex(0);
	qobject_cast<QComboBox*>(widget.editor("axis"))->setCurrentText("X");
	qobject_cast<QCheckBox*>(widget.editor("enabled"))->setChecked(false);
	// Exponent form is accepted: "-3e2" reads back as -300.0.
	qobject_cast<QLineEdit*>(widget.editor("force"))->setText("-3e2");

	Properties edited;
	widget.writeProperties(&edited);
	Eigen::Vector3d vector;
	ASSERT_TRUE(edited.param("stiffness", vector));
	// Only element 1 changed. Element 2, left empty, keeps 1000.
	EXPECT_EQ(vector, Eigen::Vector3d(1000.0, 2.5, 1000.0));
	int mode = 0;
	EXPECT_TRUE(edited.param("mode", mode));
	EXPECT_EQ(mode, 2);
	std::string text;
	edited.param("robot", text);
	EXPECT_EQ(text, "ur5");
	edited.param("axis", text);
	EXPECT_EQ(text, "X");
	bool enabled = true;
	EXPECT_TRUE(edited.param("enabled", enabled));
	EXPECT_FALSE(enabled);
	double force = 0.0;
	EXPECT_TRUE(edited.param("force", force));
	EXPECT_EQ(force, -300.0);
	// What has no editor comes along unchanged.
	edited.param("secret", text);
	EXPECT_EQ(text, "x");
	EXPECT_EQ(edited.paramType("mesh"), PropertiesDetail::Path);
	ASSERT_TRUE(edited.subProperties("Instance"));

	// editedProperties holds no hidden parameter, unlike writeProperties, but still has the edited
	// vector.
	Properties valuesOnly = widget.editedProperties();
	EXPECT_FALSE(valuesOnly.hasParam("secret"));
	EXPECT_TRUE(valuesOnly.param("stiffness", vector));
}

TEST(PropertiesWidget, CustomWidgetsSurviveRebuildsAndShowSubBlocks)
{
	Testing::qtApplication();
	PropertiesWidget widget(sampleBlock());
	// Custom widgets can stand in for a parameter key or a sub-block key. The parameter then has
	// no editor of its own.
	widget.setCustomWidget("name", std::make_unique<QLabel>("custom name"));
	widget.setCustomWidget("Instance", std::make_unique<QLabel>("custom instance"));
	QWidget* name = widget.customWidget("name");
	QWidget* instance = widget.customWidget("Instance");
	ASSERT_TRUE(name && instance);
	EXPECT_EQ(widget.editor("name"), nullptr);

	for (int rebuild = 0; rebuild < 2; ++rebuild)
	{
		widget.setProperties(sampleBlock());
		// Rebuilt once with camel-case splitting on and once off. The same two widget objects must
		// stay in the form both times.
		widget.setSplitCamelCase(rebuild == 0);
		auto* form = qobject_cast<QFormLayout*>(widget.layout());
		EXPECT_GE(form->indexOf(name), 0);
		EXPECT_GE(form->indexOf(instance), 0);
		EXPECT_EQ(qobject_cast<QLabel*>(name)->text(), "custom name");
	}

	// A block without the key leaves the custom widget out of the form, hidden.
	Properties other;
	other.setParam("speed", 1.0);
	widget.setProperties(other);
	// A negative index means the widget is no longer in the form.
	EXPECT_LT(qobject_cast<QFormLayout*>(widget.layout())->indexOf(name), 0);
	EXPECT_TRUE(name->isHidden());
}

TEST(PropertiesWidget, AListenerMayRebuildTheEditorsFromInsideAnEditorsSignal)
{
	Testing::qtApplication();
	PropertiesWidget widget(sampleBlock());
	QPointer<QComboBox> mode = qobject_cast<QComboBox*>(widget.editor("mode"));
	ASSERT_TRUE(mode);
	Properties next = sampleBlock();
	next.setParam("mode", 0);
	// The lambda replaces the whole block from inside the parameterChanged that the mode combo
	// triggers.
	QObject::connect(&widget, &PropertiesWidget::parameterChanged, &widget, [&] { widget.setProperties(next); });

	// The combo box is still emitting when the rebuild runs; it goes afterwards.
	mode->setCurrentIndex(2);
	auto* rebuilt = qobject_cast<QComboBox*>(widget.editor("mode"));
	ASSERT_TRUE(rebuilt);
	EXPECT_NE(rebuilt, mode.data());
	// The new combo reflects next, where mode is 0.
	EXPECT_EQ(rebuilt->currentIndex(), 0);
	// Running pending deferred deletions destroys the old combo, which the QPointer then reports
	// as null. It was still alive while its own signal was on the stack.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_TRUE(mode.isNull());
}

TEST(PropertiesWidget, SubBlocksGetTheirOwnEditors)
{
	Testing::qtApplication();
	Properties block;
	block.setParam("start", true);
	block.addSubProperties("Stream Properties")->setParam("ip", std::string("172.16.0.2"));
	PropertiesWidget widget(block);

	const auto nested = widget.findChildren<PropertiesWidget*>();
	ASSERT_EQ(nested.size(), 1);
	auto* ip = qobject_cast<QLineEdit*>(nested.front()->editor("ip"));
	ASSERT_TRUE(ip);
	EXPECT_EQ(ip->text(), "172.16.0.2");

	QSignalSpy changed(&widget, &PropertiesWidget::parameterChanged);
	ip->setText("10.0.0.7");
	Q_EMIT ip->editingFinished();
	ASSERT_EQ(changed.count(), 1);
	// A parameter in a sub-block is reported as the sub-block's name and the key joined by '/'.
	EXPECT_EQ(changed.front().front().toString(), "Stream Properties/ip");

	std::string text;
	const Properties edited = widget.editedProperties();
	ASSERT_TRUE(edited.subProperties("Stream Properties"));
	EXPECT_TRUE(edited.subProperties("Stream Properties")->param("ip", text));
	EXPECT_EQ(text, "10.0.0.7");
	Properties written;
	widget.writeProperties(&written);
	EXPECT_TRUE(written.subProperties("Stream Properties")->param("ip", text));
	EXPECT_EQ(text, "10.0.0.7");
}
