#pragma once

#include <atomic>

#include <QWidget>

#include "Host/Threading/MainThreadHandOver.h"

namespace Kestrova {

/// The host's display area: the widget in the main window's centre that holds
/// the views of the data.
///
/// update() may be called from any thread (stream listeners call it): it hands
/// one redraw of the views to the GUI thread, merging the calls made before that
/// redraw runs. Each view then draws a frame only when something it draws
/// changed (ImageView3D::requestUpdate), so a stream that publishes the same
/// state again and again costs no frame. The display itself draws nothing of its
/// own. update() hides QWidget::update() on purpose, so that callers holding a
/// DisplayWidget pointer get the thread-safe form.
///
/// Threads: update() sets m_updatePending and, unless it was set already, hands
/// the redraw over through m_handOver; the redraw clears it on the GUI thread.
/// The destructor closes the hand-over first, so a redraw still queued is
/// dropped.
class DisplayWidget : public QWidget
{
	Q_OBJECT

public:
	explicit DisplayWidget(QWidget* parent = nullptr);
	~DisplayWidget() override;

	/// Redraws the views later on the GUI thread, where they changed. Any thread.
	void update();

protected:
	/// Asks every view for a new frame where its picture changed (GUI thread).
	virtual void updateViews() {}

private:
	/// GUI thread: clears m_updatePending, then asks the views for a frame.
	void redraw();

	std::atomic<bool> m_updatePending{false};
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Kestrova
