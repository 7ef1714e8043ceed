#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "Support/ur_rtde/Logging.h"

namespace ur_rtde {

/// Keeps what a peer sends from flooding the log: a controller (or anything at
/// its address) can send millions of text messages or odd packages a second.
/// Each kind of message (its key) is logged the first time; repeats are counted
/// and reported as one summary line at most once per summaryInterval. All lines
/// together stay within linesPerSecond; what the budget holds back is counted
/// and reported later. At most distinctKeys kinds are tracked; further kinds
/// share one "other messages" count, so memory stays bounded whatever arrives.
///
/// Time is passed in by the caller (the receive time of the package that
/// caused the message), so tests drive it with chosen instants.
///
/// Threads: any thread; m_mutex guards the table and is never held while a line
/// is written to the log.
class LogThrottle
{
public:
	using Clock = std::chrono::steady_clock;

	struct Limits
	{
		size_t linesPerSecond = 5;
		std::chrono::milliseconds summaryInterval{1000};
		size_t distinctKeys = 32;
	};

	LogThrottle();
	explicit LogThrottle(Limits limits);

	/// Logs text now, or counts it for a later summary. Messages with the same key
	/// are one kind; the first text of a kind stands for it in its summaries.
	void log(LogLevel level, const std::string& key, const std::string& text, Clock::time_point now);
	/// Writes the summaries that are due (cheap when nothing is held back).
	void poll(Clock::time_point now);
	/// Writes every summary still held back, whatever the budget.
	void flush(Clock::time_point now);

private:
	struct Kind
	{
		LogLevel level = LogLevel::Info;
		std::string key;
		std::string text;
		bool logged = false;
		Clock::time_point lastLine{};
		/// Occurrences since the last line about this kind.
		size_t heldBack = 0;
		Clock::time_point firstHeldBack{};
	};
	struct Line
	{
		LogLevel level;
		std::string text;
	};

	Kind& kindFor(LogLevel level, const std::string& key, const std::string& text);
	bool takeBudget(Clock::time_point now);
	void collectSummaries(Clock::time_point now, bool force, std::vector<Line>& lines);
	static void write(const std::vector<Line>& lines);

	Limits m_limits;
	std::mutex m_mutex;
	std::vector<Kind> m_kinds;
	Kind m_other;
	size_t m_heldBackTotal = 0;
	Clock::time_point m_windowStart{};
	size_t m_linesInWindow = 0;
};

}  // namespace ur_rtde
