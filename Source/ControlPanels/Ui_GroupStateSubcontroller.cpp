/*
 * Builds the group state page's form in code. A top vertical layout holds one row of label, state
 * chooser and "Set as Goal" button. Below the row sits an expanding spacer that takes the leftover
 * height, so the row stays at the top.
 */
#include "Source/ControlPanels/Ui_GroupStateSubcontroller.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace Kestrova {
namespace Robotics {

void Ui_GroupStateSubcontroller::setupUi(QWidget* form)
{
	// Every visible text goes through this lambda, so all of them share one translation context.
	auto tr = [](const char* text) { return QCoreApplication::translate("GroupStateSubcontroller", text); };
	if (form->objectName().isEmpty())
		form->setObjectName(QStringLiteral("GroupStateSubcontroller"));
	form->resize(454, 77);
	form->setWindowTitle(tr("Form"));

	verticalLayout = new QVBoxLayout(form);
	verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
	horizontalLayout_2 = new QHBoxLayout();
	horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
	// The style's margins on three sides; the row sits flush on the spacer below.
	const int margin = form->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
	horizontalLayout_2->setContentsMargins(margin, margin, margin, 0);

	label = new QLabel(tr("Group state:"), form);
	label->setObjectName(QStringLiteral("label"));
	// The label keeps its text width while the Expanding combo box takes any extra width in the
	// row. The combo's Fixed vertical policy holds it at its hinted height.
	label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
	horizontalLayout_2->addWidget(label);
	comboBox = new QComboBox(form);
	comboBox->setObjectName(QStringLiteral("comboBox"));
	comboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
	horizontalLayout_2->addWidget(comboBox);
	pushButton = new QPushButton(tr("Set as Goal"), form);
	pushButton->setObjectName(QStringLiteral("pushButton"));
	horizontalLayout_2->addWidget(pushButton);

	verticalLayout->addLayout(horizontalLayout_2);
	verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

}  // namespace Robotics
}  // namespace Kestrova
