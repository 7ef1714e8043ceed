#pragma once

#include <QString>

#include "Host/Threading/RunOnMainThread.h"

class QAbstractButton;
class QAbstractSlider;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace Kestrova {
namespace QtHelpers {

/// Setters that show a value given from outside without the control reporting
/// it: the control's signals are blocked for the call (and restored to their
/// previous state), so only the user's own edits reach the connected slots.
/// GUI thread.
void setSilent(QComboBox* comboBox, int index);
void setSilent(QDoubleSpinBox* spinBox, double value);
void setSilent(QSpinBox* spinBox, int value);
void setSilent(QAbstractSlider* slider, int value);
void setSilent(QAbstractButton* button, bool checked);
void setSilent(QLineEdit* lineEdit, const QString& text);

/// Makes a group box collapsible: it becomes checkable and checked, and
/// unchecking it hides everything inside it but its title (checking shows it
/// again). The box's checked state is the expanded state. Null is ignored.
/// GUI thread.
void makeExpandable(QGroupBox* groupBox);

/// Lets the widget take mouse-wheel events only while it has the keyboard
/// focus, and take the focus by click or tab only: a wheel turned over it
/// otherwise goes on to its parents, so that scrolling a panel past a slider or
/// a spin box scrolls the panel instead of changing the value. Null is ignored.
/// GUI thread.
void takeWheelOnlyWhenFocused(QWidget* widget);

}  // namespace QtHelpers
}  // namespace Kestrova
