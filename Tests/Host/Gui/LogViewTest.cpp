/*
 * Checks the GUI log view fed through a Log sink. Lines from any thread are batched and handed to
 * the main thread, with one pending flush at a time. The table keeps at most its capacity of
 * newest rows and puts a warning row in place of dropped lines. Warnings and errors get their own
 * backgrounds and signal problemShown. RecordingDispatcher replaces the global dispatcher so a
 * test can count hand-overs and run them when it chooses, and ShownLog attaches the view's sink
 * for one scope with console output captured.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractItemModel>
#include <QBrush>
#include <QSignalSpy>
#include <QTableView>

#include "Host/Core/Log.h"
#include "Host/Gui/LogView.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Threading/RunOnMainThread.h"

#include "Tests/TestSupport/ProcessEventsUntil.h"
#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;

namespace {

/// Keeps what is posted to the main thread, so that a test sees how many
/// hand-overs the log asked for and runs them when it wants.
class RecordingDispatcher
{
public:
	RecordingDispatcher()
	{
		// Tasks are queued under a lock because log writers post from their own threads.
		QtHelpers::setMainThreadDispatcher([this](std::function<void()> task) {
			std::lock_guard<std::mutex> lock(m_mutex);
			m_tasks.push_back(std::move(task));
		});
	}
	// Resets the global dispatcher so later tests do not post into a destroyed object.
	~RecordingDispatcher() { QtHelpers::setMainThreadDispatcher({}); }

	std::size_t count() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_tasks.size();
	}
	void runAll()
	{
		std::vector<std::function<void()>> tasks;
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			// The queue is swapped out under the lock and run outside it, so a task that posts
			// again lands in the next batch instead of deadlocking.
			tasks.swap(m_tasks);
		}
		for (auto& task : tasks)
			task();
	}

private:
	mutable std::mutex m_mutex;
	std::vector<std::function<void()>> m_tasks;
};

/// Installs the view's sink with the console muted, for the test's lifetime.
class ShownLog
{
public:
	// m_capture is declared first, so capture is set up before the sink is added and still holds
	// while it is removed.
	explicit ShownLog(LogView& view)
		: m_capture(Log::Info)
		, m_sink(view.sink())
	{
		Log::addSink(m_sink);
	}
	~ShownLog() { Log::removeSink(m_sink); }

private:
	Log::ScopedCapture m_capture;
	std::shared_ptr<Log::Sink> m_sink;
};

}  // namespace

TEST(LogView, AFloodIsHandedOverInOneBatchAndKeepsTheNewestLinesWithinTheCapacity)
{
	Testing::qtApplication();
	RecordingDispatcher dispatcher;
	// 100 is the row capacity.
	LogView view(nullptr, 100);
	{
		ShownLog shown(view);
		std::thread writer([] {
			for (int i = 0; i < 10000; ++i)
				Log::log(Log::Info, "Flood", "line " + std::to_string(i));
		});
		writer.join();
		EXPECT_EQ(dispatcher.count(), 1u) << "one flush for the whole flood, not one task per line";
		dispatcher.runAll();
		ASSERT_EQ(view.rowCount(), 100);
		EXPECT_EQ(view.level(0), Log::Warning);
		EXPECT_EQ(view.text(0).toStdString(), "9901 earlier lines not shown here: the log came faster than it could be shown.");
		EXPECT_EQ(view.text(1).toStdString(), "line 9901");
		EXPECT_EQ(view.text(99).toStdString(), "line 9999");

		// The next line asks for the next flush; the oldest rows make room.
		Log::log(Log::Error, "Flood", "after the flood");
		// The earlier flush already ran, so this line asks for exactly one new one.
		EXPECT_EQ(dispatcher.count(), 1u);
		dispatcher.runAll();
	}
	EXPECT_EQ(view.rowCount(), 100);
	EXPECT_EQ(view.text(99).toStdString(), "after the flood");
	EXPECT_EQ(view.text(0).toStdString(), "line 9901");
}

TEST(LogView, LinesOfEveryThreadArriveInTheirOrderAndProblemsStandOut)
{
	Testing::qtApplication();
	QtHelpers::installQtMainThreadDispatcher();
	LogView view;
	QSignalSpy problems(&view, &LogView::problemShown);
	{
		ShownLog shown(view);
		std::vector<std::thread> writers;
		for (int t = 0; t < 3; ++t)
			writers.emplace_back([t] {
				for (int i = 0; i < 200; ++i)
					Log::log(Log::Info, "Writer" + std::to_string(t), std::to_string(i));
			});
		for (auto& writer : writers)
			writer.join();
		Log::log(Log::Warning, "Checks", "a warning");
		Log::log(Log::Error, "Checks", "an error\nwith a second line");
		Log::log(Log::Debug, "Checks", "below the level: not shown");
		// 3 × 200 lines, one warning and one error make 602 rows; the Debug line falls below the
		// captured Info level.
		ASSERT_TRUE(Testing::processEventsUntil([&] { return view.rowCount() == 602; })) << view.rowCount();
	}
	std::map<QString, int> next;
	for (int row = 0; row < 600; ++row)
	{
		const QString category = view.category(row);
		// Only the order within each writer's category is checked, since writers may interleave
		// freely.
		EXPECT_EQ(view.text(row).toInt(), next[category]++) << category.toStdString() << " row " << row;
	}
	QAbstractItemModel* model = view.table()->model();
	const auto background = [&](int row) { return model->data(model->index(row, 3), Qt::BackgroundRole); };
	EXPECT_FALSE(background(0).isValid()) << "information keeps the palette";
	EXPECT_TRUE(background(600).value<QBrush>().color().isValid());
	EXPECT_NE(background(600), background(601)) << "warnings and errors differ";
	EXPECT_EQ(model->data(model->index(601, 1), Qt::DisplayRole).toString(), "Error");
	EXPECT_EQ(
		model->data(model->index(601, 3), Qt::DisplayRole).toString(), QString::fromUtf8("an error \u21b5 with a second line"));
	EXPECT_EQ(model->data(model->index(601, 3), Qt::ToolTipRole).toString(), "an error\nwith a second line");
	ASSERT_GE(problems.count(), 1);
	// problemShown carries the level first and the full text third.
	EXPECT_EQ(problems.last().at(0).toInt(), Log::Error);
	EXPECT_EQ(problems.last().at(2).toString(), "an error\nwith a second line");
	QtHelpers::setMainThreadDispatcher({});
}

TEST(LogView, LinesWrittenAfterTheViewIsGoneAreDropped)
{
	Testing::qtApplication();
	RecordingDispatcher dispatcher;
	std::shared_ptr<Log::Sink> sink;
	{
		LogView view;
		sink = view.sink();
	}
	Log::Record record;
	record.text = "too late";
	// The sink outlives its view, so a write after the view is gone must not reach it.
	sink->write(record);
	dispatcher.runAll();
	SUCCEED() << "the posted flush found no view and did nothing";
}
