#pragma once

#include "Host/Gui/DisplayWidget.h"

class QLabel;
class QStackedLayout;

namespace Kestrova {

class ImageView3D;

/// The display with several kinds of view. This host has no 2D image views:
/// its one page of views holds a 3D view (view3D(0)), with its ground grid
/// shown; show3DView(false) shows an empty image page instead. The 3D view is
/// shown at start.
///
/// Threads: GUI thread, except update() (see DisplayWidget).
class DisplayWidgetMulti : public DisplayWidget
{
	Q_OBJECT

public:
	explicit DisplayWidgetMulti(QWidget* parent = nullptr);
	~DisplayWidgetMulti() override;

	/// Shows the 3D views (true) or the image page (false).
	void show3DView(bool show);
	bool is3DViewShown() const;

	/// The 3D view with that index, or null when there is none.
	ImageView3D* view3D(int index) const;
	int view3DCount() const { return 1; }

protected:
	void updateViews() override;

private:
	QStackedLayout* m_pages;
	QLabel* m_imagePage;
	ImageView3D* m_view3D;
};

}  // namespace Kestrova
