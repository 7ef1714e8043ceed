/*
 * Builds one joint row in code: a label, a slider and a spin box in a horizontal layout. That
 * layout is nested in a vertical layout with zero spacing and zero margins, so rows stacked on a
 * page sit edge to edge.
 */
#include "Source/ControlPanels/Ui_JointSliderWidget.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace Kestrova {
namespace Robotics {

void Ui_JointSliderWidget::setupUi(QWidget* form)
{
	if (form->objectName().isEmpty())
		form->setObjectName(QStringLiteral("JointSliderWidget"));
	form->resize(261, 46);
	form->setWindowTitle(QStringLiteral("Form"));

	verticalLayout = new QVBoxLayout(form);
	verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
	verticalLayout->setSpacing(0);
	verticalLayout->setContentsMargins(0, 0, 0, 0);
	horizontalLayout = new QHBoxLayout();
	horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));

	label_jointName = new QLabel(QStringLiteral("Joint name"), form);
	label_jointName->setObjectName(QStringLiteral("label_jointName"));
	horizontalLayout->addWidget(label_jointName);

	horizontalSlider = new QSlider(Qt::Horizontal, form);
	horizontalSlider->setObjectName(QStringLiteral("horizontalSlider"));
	// With tracking on, the slider emits valueChanged while it is being dragged, not only on
	// release. With the minimum set to -99 and the default maximum of 99, it spans -99 to 99.
	horizontalSlider->setTracking(true);
	horizontalSlider->setTickPosition(QSlider::NoTicks);
	horizontalSlider->setMinimum(-99);
	horizontalLayout->addWidget(horizontalSlider);

	doubleSpinBox = new QDoubleSpinBox(form);
	doubleSpinBox->setObjectName(QStringLiteral("doubleSpinBox"));
	doubleSpinBox->setDecimals(0);
	// Wide enough for any joint's range, so that rows stacked on a page line up.
	doubleSpinBox->setRange(-9999.0, 9999.0);
	// Taken after setRange, because the size hint grows with the widest value the range allows.
	doubleSpinBox->setMinimumWidth(doubleSpinBox->sizeHint().width());
	horizontalLayout->addWidget(doubleSpinBox);

	verticalLayout->addLayout(horizontalLayout);
}

}  // namespace Robotics
}  // namespace Kestrova
