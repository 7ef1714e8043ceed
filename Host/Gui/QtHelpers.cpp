/*
 * Helpers for Qt controls. Each setSilent overload ignores a null control; otherwise it holds a
 * scoped QSignalBlocker for one setter call, so a value given by code reaches the screen without
 * firing the control's change signals. makeExpandable uses a group box's check state as a fold
 * switch. takeWheelOnlyWhenFocused pairs a strong focus policy with an event filter that turns
 * wheel events away while the widget lacks focus. The only state kept is that filter object, which
 * is parented to its widget.
 */
#include "Host/Gui/QtHelpers.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace Kestrova {
namespace QtHelpers {

namespace {

/// Refuses wheel events to a widget without focus; the event, left unaccepted,
/// travels on to the widget's parents.
class WheelWithoutFocusFilter : public QObject
{
public:
	using QObject::QObject;

	// Non-wheel events, watched objects that are not widgets, and widgets that have the focus all
	// pass untouched (false).
	bool eventFilter(QObject* watched, QEvent* event) override
	{
		if (event->type() != QEvent::Wheel)
			return false;
		auto* widget = qobject_cast<QWidget*>(watched);
		if (!widget || widget->hasFocus())
			return false;
		event->ignore();
		return true;
	}
};

}  // namespace

void setSilent(QComboBox* comboBox, int index)
{
	if (!comboBox)
		return;
	// The blocker lives until the function returns, so it covers the setter and nothing after it.
	const QSignalBlocker blocker(comboBox);
	comboBox->setCurrentIndex(index);
}

void setSilent(QDoubleSpinBox* spinBox, double value)
{
	if (!spinBox)
		return;
	const QSignalBlocker blocker(spinBox);
	spinBox->setValue(value);
}

void setSilent(QSpinBox* spinBox, int value)
{
	if (!spinBox)
		return;
	const QSignalBlocker blocker(spinBox);
	spinBox->setValue(value);
}

void setSilent(QAbstractSlider* slider, int value)
{
	if (!slider)
		return;
	const QSignalBlocker blocker(slider);
	slider->setValue(value);
}

void setSilent(QAbstractButton* button, bool checked)
{
	if (!button)
		return;
	const QSignalBlocker blocker(button);
	button->setChecked(checked);
}

void setSilent(QLineEdit* lineEdit, const QString& text)
{
	if (!lineEdit)
		return;
	const QSignalBlocker blocker(lineEdit);
	lineEdit->setText(text);
}

void makeExpandable(QGroupBox* groupBox)
{
	if (!groupBox)
		return;
	// Checked before the connect below, so setting up the box starts it expanded without running
	// the fold handler.
	groupBox->setCheckable(true);
	groupBox->setChecked(true);
	// The children are looked up at each toggle, so content added later folds too.
	QObject::connect(groupBox, &QGroupBox::toggled, groupBox, [groupBox](bool expanded) {
		// Direct children only: hiding a child hides its descendants too, and the box's layout is
		// not a QWidget, so it is left alone.
		for (QWidget* child : groupBox->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
			child->setVisible(expanded);
	});
}

void takeWheelOnlyWhenFocused(QWidget* widget)
{
	if (!widget)
		return;
	// StrongFocus gives focus by tab or click but not by the wheel, which would otherwise grant
	// focus and let the wheel through.
	widget->setFocusPolicy(Qt::StrongFocus);
	// The filter is parented to the widget, so it is deleted with it.
	widget->installEventFilter(new WheelWithoutFocusFilter(widget));
}

}  // namespace QtHelpers
}  // namespace Kestrova
