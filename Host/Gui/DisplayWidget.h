#pragma once

#include <mutex>

#include <QWidget>

namespace Kestrova {

/// The host's display area: the widget in the main window's centre that holds
/// the views of the data.
///
/// update() may be called from any thread (stream listeners call it): it posts
/// one redraw of the views to the GUI thread, merging the calls made before that
/// redraw runs. Each view then draws a frame only when something it draws
/// changed (ImageView3D::requestUpdate), so a stream that publishes the same
/// state again and again costs no frame. The display itself draws nothing of its
/// own. update() hides QWidget::update() on purpose, so that callers holding a
/// DisplayWidget pointer get the thread-safe form.
///
/// Threads: m_updatePending is guarded by m_updateMutex. update() sets it and,
/// unless it was set already, emits a queued signal to this widget, keeping the
/// lock while it posts, so the GUI thread, which takes the lock before it
/// redraws, sees everything the post wrote (Qt's own event queue is a hand-over
/// that thread checkers cannot see). The GUI thread holds it only to clear the
/// flag. A redraw still queued when the widget goes is dropped by Qt.
class DisplayWidget : public QWidget
{
	Q_OBJECT

public:
	explicit DisplayWidget(QWidget* parent = nullptr);
	~DisplayWidget() override;

	/// Redraws the views later on the GUI thread, where they changed. Any thread.
	void update();

Q_SIGNALS:
	/// Emitted by update() when it set m_updatePending; connected queued to redraw.
	void updateRequested(QPrivateSignal);

protected:
	/// Asks every view for a new frame where its picture changed (GUI thread).
	virtual void updateViews() {}

private Q_SLOTS:
	/// GUI thread: clears m_updatePending, then asks the views for a frame.
	void redraw();

private:
	std::mutex m_updateMutex;
	bool m_updatePending = false;  // guarded by m_updateMutex
};

}  // namespace Kestrova
