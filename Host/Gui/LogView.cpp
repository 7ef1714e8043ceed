/*
 * Shows log lines from any thread in a table. The sink, on the logging thread, copies each record
 * into the shared Queue under its mutex and posts at most one flush. The flush, on the GUI thread,
 * takes the whole queue and turns it into rows, led by a note on lost lines. It appends them to
 * the model, which trims to capacity, and follows the newest row if the view was already at the
 * bottom. The sink and the view share the Queue through shared_ptr, so the sink may outlive the
 * view.
 */
#include "Host/Gui/LogView.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "Host/Threading/MainThreadHandOver.h"

namespace Kestrova {

namespace {

const char* const logCategory = "Log";

QString levelName(int level)
{
	switch (level)
	{
		case Log::Debug: return QStringLiteral("Debug");
		case Log::Info: return QStringLiteral("Info");
		case Log::Warning: return QStringLiteral("Warning");
		case Log::Error: return QStringLiteral("Error");
		// An unknown level shows as its number, for example 25 as "25".
		default: return QString::number(level);
	}
}

}  // namespace

/// The rows of the log view, oldest first, at most `capacity` of them. GUI thread.
class LogTableModel : public QAbstractTableModel
{
public:
	enum Column
	{
		TimeColumn,
		LevelColumn,
		CategoryColumn,
		MessageColumn,
		ColumnCount
	};

	struct Row
	{
		QString time;
		int level = Log::Info;
		QString category;
		QString text;
	};

	LogTableModel(std::size_t capacity, QObject* parent)
		: QAbstractTableModel(parent)
		, m_capacity(std::max<std::size_t>(capacity, 1))
	{}

	int rowCount(const QModelIndex& parent = QModelIndex()) const override
	{
		// A flat table: no index has children.
		return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
	}
	int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : ColumnCount; }

	QVariant data(const QModelIndex& index, int role) const override
	{
		// Guards the deque index against rows asked for after a trim.
		if (!index.isValid() || index.row() >= rowCount())
			return {};
		const Row& row = m_rows[static_cast<std::size_t>(index.row())];
		switch (role)
		{
			case Qt::DisplayRole:
				switch (index.column())
				{
					case TimeColumn: return row.time;
					case LevelColumn: return levelName(row.level);
					case CategoryColumn: return row.category;
					// One line per row: a message's later lines follow a return sign.
					case MessageColumn: return QString(row.text).replace(QLatin1Char('\n'), QStringLiteral(" \u21b5 "));
					default: return {};
				}
			// The tooltip gives the full message with its real line breaks.
			case Qt::ToolTipRole: return index.column() == MessageColumn ? QVariant(row.text) : QVariant();
			// Colours of their own, so that they stand out on a light and on a dark palette alike.
			case Qt::BackgroundRole:
				// Levels above Error get the error colours too; only Warning itself gets amber.
				if (row.level >= Log::Error)
					return QBrush(QColor(150, 20, 20));
				if (row.level == Log::Warning)
					return QBrush(QColor(240, 190, 40));
				return {};
			case Qt::ForegroundRole:
				if (row.level >= Log::Error)
					return QBrush(Qt::white);
				if (row.level == Log::Warning)
					return QBrush(Qt::black);
				return {};
			default: return {};
		}
	}

	QVariant headerData(int section, Qt::Orientation orientation, int role) const override
	{
		if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
			return QAbstractTableModel::headerData(section, orientation, role);
		switch (section)
		{
			case TimeColumn: return tr("Time");
			case LevelColumn: return tr("Level");
			case CategoryColumn: return tr("Category");
			case MessageColumn: return tr("Message");
			default: return {};
		}
	}

	const Row& row(int index) const { return m_rows[static_cast<std::size_t>(index)]; }

	/// Appends the rows in one insertion, first removing as many of the oldest
	/// as the capacity asks.
	void append(std::vector<Row> rows)
	{
		if (rows.empty())
			return;
		// A batch larger than the capacity keeps only its newest rows; for example, 8 rows with
		// capacity 5 keep the last 5.
		if (rows.size() > m_capacity)
			rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(m_capacity));
		// Example: 4 rows shown, 3 arriving and a capacity of 5 give an overflow of 2. Rows 0 and
		// 1 are removed, and the new ones are inserted at rows 2 to 4.
		const std::size_t overflow = m_rows.size() + rows.size() > m_capacity ? m_rows.size() + rows.size() - m_capacity : 0;
		if (overflow > 0)
		{
			beginRemoveRows(QModelIndex(), 0, static_cast<int>(overflow) - 1);
			m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(overflow));
			endRemoveRows();
		}
		const int first = static_cast<int>(m_rows.size());
		beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
		for (Row& row : rows)
			m_rows.push_back(std::move(row));
		endInsertRows();
	}

private:
	std::size_t m_capacity;
	std::deque<Row> m_rows;
};

/// What the sink hands to the GUI thread: the lines, guarded by `mutex`, and the
/// flushes, through `handOver`, which the view closes when it goes.
struct LogView::Queue
{
	// A capacity of 0 becomes 1.
	Queue(std::size_t capacity, LogView* view)
		: capacity(std::max<std::size_t>(capacity, 1))
		, view(view)
	{}

	const std::size_t capacity;
	std::mutex mutex;
	std::deque<Log::Record> lines;
	// Lines lost from this queue since the last flush.
	std::size_t dropped = 0;
	// True from the post until the flush takes the lines, so a flood posts one task.
	bool flushPosted = false;
	LogView* const view;
	Threading::MainThreadHandOver handOver;
};

class LogView::QueueSink : public Log::Sink
{
public:
	explicit QueueSink(std::shared_ptr<Queue> queue)
		: m_queue(std::move(queue))
	{}

	// Runs on the logging thread, under the log's own write lock: it copies the
	// line and posts at most one flush until that flush has run.
	void write(const Log::Record& record) override
	{
		bool post = false;
		{
			std::lock_guard<std::mutex> lock(m_queue->mutex);
			// A full queue drops its oldest line and counts it.
			if (m_queue->lines.size() >= m_queue->capacity)
			{
				m_queue->lines.pop_front();
				++m_queue->dropped;
			}
			m_queue->lines.push_back(record);
			post = !m_queue->flushPosted;
			m_queue->flushPosted = true;
		}
		if (!post)
			return;
		// The post happens outside the mutex, which is held only while the record is copied.
		m_queue->handOver.post([view = m_queue->view] { view->flush(); });
	}

private:
	std::shared_ptr<Queue> m_queue;
};

LogView::LogView(QWidget* parent, std::size_t capacity)
	: QWidget(parent)
	, m_capacity(std::max<std::size_t>(capacity, 1))
	, m_model(new LogTableModel(m_capacity, this))
	, m_table(new QTableView(this))
	, m_queue(std::make_shared<Queue>(m_capacity, this))
	, m_sink(std::make_shared<QueueSink>(m_queue))
{
	m_table->setObjectName(QStringLiteral("logTable"));
	m_table->setModel(m_model);
	m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
	m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
	m_table->setWordWrap(false);
	m_table->setShowGrid(false);
	m_table->verticalHeader()->hide();
	// Fixed row heights and column widths: nothing is measured per line, however many arrive.
	m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
	// Row height comes from the font plus a small margin.
	m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
	QHeaderView* header = m_table->horizontalHeader();
	header->setStretchLastSection(true);
	// The time column fits the "HH:mm:ss.zzz" text used by flush(); the category column is 16 'M'
	// widths wide.
	header->resizeSection(LogTableModel::TimeColumn, fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 16);
	header->resizeSection(LogTableModel::LevelColumn, fontMetrics().horizontalAdvance(QStringLiteral("Warning")) + 16);
	header->resizeSection(LogTableModel::CategoryColumn, fontMetrics().horizontalAdvance(QLatin1Char('M')) * 16);
	auto* layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->addWidget(m_table);
}

LogView::~LogView()
{
	m_queue->handOver.close();
}

std::shared_ptr<Log::Sink> LogView::sink() const
{
	return m_sink;
}

int LogView::rowCount() const
{
	return m_model->rowCount();
}

int LogView::level(int row) const
{
	return m_model->row(row).level;
}

QString LogView::category(int row) const
{
	return m_model->row(row).category;
}

QString LogView::text(int row) const
{
	return m_model->row(row).text;
}

void LogView::flush()
{
	std::deque<Log::Record> lines;
	std::size_t dropped = 0;
	{
		std::lock_guard<std::mutex> lock(m_queue->mutex);
		// The swap takes every queued line and leaves the queue empty. Resetting flushPosted lets
		// the next write post again.
		lines.swap(m_queue->lines);
		dropped = m_queue->dropped;
		m_queue->dropped = 0;
		m_queue->flushPosted = false;
	}
	std::vector<LogTableModel::Row> rows;
	rows.reserve(lines.size() + 1);
	if (dropped > 0)
	{
		// The note on what was lost takes the place of the oldest line, so that it is never trimmed itself.
		while (!lines.empty() && lines.size() + 1 > m_capacity)
		{
			lines.pop_front();
			++dropped;
		}
		const QString count = dropped == 1 ? QStringLiteral("1 earlier line") : QStringLiteral("%1 earlier lines").arg(dropped);
		// The note carries the time of this flush, not the time of the lost lines.
		rows.push_back({QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")), Log::Warning,
			QString::fromLatin1(logCategory),
			count + QStringLiteral(" not shown here: the log came faster than it could be shown.")});
	}
	const LogTableModel::Row* newestProblem = nullptr;
	for (const Log::Record& line : lines)
	{
		rows.push_back({QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(line.millisecondsSinceEpoch))
							.toString(QStringLiteral("HH:mm:ss.zzz")),
			line.level, QString::fromStdString(line.category), QString::fromStdString(line.text)});
	}
	// Picks the last row at Warning or above; that can be the drop note itself.
	for (const auto& row : rows)
		if (row.level >= Log::Warning)
			newestProblem = &row;
	// Copied before append(), which moves the rows away from the vector that newestProblem points
	// into.
	const LogTableModel::Row problem = newestProblem ? *newestProblem : LogTableModel::Row{};
	QScrollBar* scrollBar = m_table->verticalScrollBar();
	// Read before the append, which changes the maximum. Only a view already at the bottom follows
	// new rows.
	const bool followNewest = scrollBar->value() == scrollBar->maximum();
	m_model->append(std::move(rows));
	if (followNewest)
		m_table->scrollToBottom();
	// One signal per batch, however many problems it held.
	if (newestProblem)
		Q_EMIT problemShown(problem.level, problem.category, problem.text);
}

}  // namespace Kestrova
