/*
 * Holds two pages in a stacked layout: a grey placeholder label and the single 3D view. Switching
 * pages decides what is visible. Showing the 3D page and the inherited redraw both ask that view
 * for a frame.
 */
#include "Host/Gui/DisplayWidgetMulti.h"

#include <QLabel>
#include <QStackedLayout>

#include "Host/Render/GlGrid.h"
#include "Host/Render/ImageView3D.h"

namespace Kestrova {

DisplayWidgetMulti::DisplayWidgetMulti(QWidget* parent)
	: DisplayWidget(parent)
	, m_pages(new QStackedLayout(this))
	, m_imagePage(new QLabel(tr("No image data"), this))
	, m_view3D(new ImageView3D(this))
{
	m_imagePage->setAlignment(Qt::AlignCenter);
	m_imagePage->setStyleSheet("QLabel { background-color: rgb(30, 32, 37); color: rgb(160, 160, 160); }");
	m_view3D->setObjectName("ImageView3D_0");
	// Robots stand on a floor, as robotics viewers draw them.
	m_view3D->grid()->setVisible(true);
	m_pages->setContentsMargins(0, 0, 0, 0);
	m_pages->addWidget(m_imagePage);
	m_pages->addWidget(m_view3D);
	// The 3D view is made current explicitly, because the stacked layout would otherwise show the
	// first page added, the placeholder.
	m_pages->setCurrentWidget(m_view3D);
}

DisplayWidgetMulti::~DisplayWidgetMulti() = default;

void DisplayWidgetMulti::show3DView(bool show)
{
	// The cast gives both branches of the conditional a common pointer type.
	m_pages->setCurrentWidget(show ? static_cast<QWidget*>(m_view3D) : m_imagePage);
	// Asks for a frame as soon as the 3D page is shown again.
	if (show)
		m_view3D->requestUpdate();
}

bool DisplayWidgetMulti::is3DViewShown() const
{
	return m_pages->currentWidget() == m_view3D;
}

ImageView3D* DisplayWidgetMulti::view3D(int index) const
{
	// Any index other than 0 gives null, in line with view3DCount() returning 1.
	return index == 0 ? m_view3D : nullptr;
}

void DisplayWidgetMulti::updateViews()
{
	m_view3D->requestUpdate();
}

}  // namespace Kestrova
