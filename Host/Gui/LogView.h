#pragma once

#include <cstddef>
#include <memory>

#include <QWidget>

#include "Host/Core/Log.h"

class QTableView;

namespace Kestrova {

class LogTableModel;

/// The host's log on screen: one row per line (time, level, category, message),
/// warnings and errors on a background of their own, and at most `capacity`
/// rows (the oldest go first).
///
/// Threads: lines are written from any thread. The sink only queues them (at
/// most `capacity` lines wait; in a flood the oldest waiting ones are dropped and
/// counted) and hands the GUI thread one flush at a time (a MainThreadHandOver
/// the view closes when it goes); the flush shows the whole queue at once. A flood therefore costs the GUI
/// thread one batch per turn of its event loop, never a task per line. The
/// widget itself lives on the GUI thread.
class LogView : public QWidget
{
	Q_OBJECT

public:
	static constexpr std::size_t defaultCapacity = 5000;

	explicit LogView(QWidget* parent = nullptr, std::size_t capacity = defaultCapacity);
	~LogView() override;

	/// The sink to install with Log::addSink; it outlives the view harmlessly
	/// (lines written after the view is gone are dropped).
	std::shared_ptr<Log::Sink> sink() const;

	std::size_t capacity() const { return m_capacity; }
	int rowCount() const;
	int level(int row) const;
	QString category(int row) const;
	QString text(int row) const;
	QTableView* table() const { return m_table; }

Q_SIGNALS:
	/// The newest warning or error of a batch just shown.
	void problemShown(int level, const QString& category, const QString& text);

private:
	class QueueSink;
	struct Queue;

	/// GUI thread: shows every queued line.
	void flush();

	std::size_t m_capacity;
	LogTableModel* m_model;
	QTableView* m_table;
	std::shared_ptr<Queue> m_queue;
	std::shared_ptr<QueueSink> m_sink;
};

}  // namespace Kestrova
