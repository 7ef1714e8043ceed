#pragma once

#include <atomic>

#include <QWidget>

namespace Kestrova {

/// The host's display area: the widget in the main window's centre that holds
/// the views of the data.
///
/// update() may be called from any thread (stream listeners call it): it posts
/// one redraw of the widget and all its views to the GUI thread, merging the
/// calls made before that redraw runs. It hides QWidget::update() on purpose,
/// so that callers holding a DisplayWidget pointer get the thread-safe form.
class DisplayWidget : public QWidget
{
	Q_OBJECT

public:
	explicit DisplayWidget(QWidget* parent = nullptr);
	~DisplayWidget() override;

	/// Redraws the display and its views later on the GUI thread. Any thread.
	void update();

protected:
	/// Asks every view for a new frame (GUI thread).
	virtual void updateViews() {}

private:
	std::atomic<bool> m_updatePending{false};
};

}  // namespace Kestrova
