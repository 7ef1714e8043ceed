#include "Host/Gui/QtHelpers.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace Kestrova {
namespace QtHelpers {

void setSilent(QComboBox* comboBox, int index)
{
	if (!comboBox)
		return;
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
	groupBox->setCheckable(true);
	groupBox->setChecked(true);
	// The children are looked up at each toggle, so content added later folds too.
	QObject::connect(groupBox, &QGroupBox::toggled, groupBox, [groupBox](bool expanded) {
		for (QWidget* child : groupBox->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
			child->setVisible(expanded);
	});
}

}  // namespace QtHelpers
}  // namespace Kestrova
