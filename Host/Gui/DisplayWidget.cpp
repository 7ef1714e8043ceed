#include "Host/Gui/DisplayWidget.h"

#include <QMetaObject>

namespace Kestrova {

DisplayWidget::DisplayWidget(QWidget* parent)
	: QWidget(parent)
{}

DisplayWidget::~DisplayWidget() = default;

void DisplayWidget::update()
{
	if (m_updatePending.exchange(true))
		return;
	// Queued with this widget as context: dropped if the widget is gone when it runs.
	QMetaObject::invokeMethod(
		this,
		[this] {
			m_updatePending.store(false);
			QWidget::update();
			updateViews();
		},
		Qt::QueuedConnection);
}

}  // namespace Kestrova
