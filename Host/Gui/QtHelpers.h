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

}  // namespace QtHelpers
}  // namespace Kestrova
