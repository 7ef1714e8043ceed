/*
 * Merges any number of update() calls into one queued redraw.
 */
#include "Host/Gui/DisplayWidget.h"

namespace Kestrova {

DisplayWidget::DisplayWidget(QWidget* parent)
	: QWidget(parent)
{}

DisplayWidget::~DisplayWidget()
{
	m_handOver.close();
}

void DisplayWidget::update()
{
	if (m_updatePending.exchange(true))
		return;
	m_handOver.post([this] { redraw(); });
}

void DisplayWidget::redraw()
{
	// Cleared before the views update, so an update() that arrives during this redraw posts a new
	// one instead of being lost.
	m_updatePending.store(false);
	updateViews();
}

}  // namespace Kestrova
