#include "Host/Gui/DisplayWidget.h"

namespace Kestrova {

DisplayWidget::DisplayWidget(QWidget* parent)
	: QWidget(parent)
{
	connect(this, &DisplayWidget::updateRequested, this, &DisplayWidget::redraw, Qt::QueuedConnection);
}

DisplayWidget::~DisplayWidget()
{
	// Ordered after the last update() of another thread; its redraw is dropped by Qt.
	std::lock_guard<std::mutex> lock(m_updateMutex);
	m_updatePending = false;
}

void DisplayWidget::update()
{
	// The lock is held across the emission, so that redraw, which takes it first,
	// is ordered after everything the emission wrote.
	std::lock_guard<std::mutex> lock(m_updateMutex);
	if (m_updatePending)
		return;
	m_updatePending = true;
	Q_EMIT updateRequested(QPrivateSignal());
}

void DisplayWidget::redraw()
{
	{
		std::lock_guard<std::mutex> lock(m_updateMutex);
		m_updatePending = false;
	}
	updateViews();
}

}  // namespace Kestrova
