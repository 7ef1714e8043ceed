/*
 * Limits log output by key. The first line of each key is written if the per-second budget allows;
 * later lines of that key are only counted and reported later as summaries. Keys live in a list
 * bounded by distinctKeys. When the list is full, a new key takes the place of the kind that has
 * been quiet longest and has nothing held back; otherwise it is counted in one shared "other"
 * kind. Lines are gathered under the mutex and written after it is released, so logMessage is
 * never called with the lock held.
 */
#include "Support/ur_rtde/LogThrottle.h"

#include <algorithm>
#include <cstdio>

namespace ur_rtde {

namespace {

constexpr auto budgetWindow = std::chrono::seconds(1);

std::string secondsText(LogThrottle::Clock::duration duration)
{
	char text[32];
	// Seconds with one decimal: 2500 ms gives "2.5".
	std::snprintf(text, sizeof(text), "%.1f", std::chrono::duration<double>(duration).count());
	return text;
}

}  // namespace

LogThrottle::LogThrottle()
	: LogThrottle(Limits{})
{}

LogThrottle::LogThrottle(Limits limits)
	: m_limits(limits)
{
	// Reserving the full capacity means push_back never reallocates while the list grows to
	// distinctKeys.
	m_kinds.reserve(m_limits.distinctKeys);
}

void LogThrottle::log(LogLevel level, const std::string& key, const std::string& text, Clock::time_point now)
{
	std::vector<Line> lines;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		Kind& kind = kindFor(level, key, text);
		// The "other" kind never writes a first line. A key whose first line was already written,
		// or that finds the budget spent, is only counted.
		if (&kind != &m_other && !kind.logged && takeBudget(now))
		{
			kind.logged = true;
			kind.lastLine = now;
			lines.push_back({level, text});
		}
		else
		{
			// firstHeldBack starts the time span that the summary reports.
			if (kind.heldBack == 0)
				kind.firstHeldBack = now;
			++kind.heldBack;
			++m_heldBackTotal;
		}
		collectSummaries(now, false, lines);
	}
	write(lines);
}

void LogThrottle::poll(Clock::time_point now)
{
	std::vector<Line> lines;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		// With nothing held back there is nothing to summarise, so the common call returns without
		// building any lines.
		if (m_heldBackTotal == 0)
			return;
		collectSummaries(now, false, lines);
	}
	write(lines);
}

void LogThrottle::flush(Clock::time_point now)
{
	std::vector<Line> lines;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		collectSummaries(now, true, lines);
	}
	write(lines);
}

LogThrottle::Kind& LogThrottle::kindFor(LogLevel level, const std::string& key, const std::string& text)
{
	// An existing kind keeps the level and text of its first line; later calls with the same key
	// do not update them.
	const auto found = std::find_if(m_kinds.begin(), m_kinds.end(), [&](const Kind& kind) { return kind.key == key; });
	if (found != m_kinds.end())
		return *found;
	Kind fresh;
	fresh.level = level;
	fresh.key = key;
	fresh.text = text;
	if (m_kinds.size() < m_limits.distinctKeys)
	{
		m_kinds.push_back(std::move(fresh));
		return m_kinds.back();
	}
	// A kind with nothing held back has said all it had to say: its place may go
	// to a new one (the one quiet for longest).
	auto quiet = m_kinds.end();
	for (auto kind = m_kinds.begin(); kind != m_kinds.end(); ++kind)
		if (kind->heldBack == 0 && (quiet == m_kinds.end() || kind->lastLine < quiet->lastLine))
			quiet = kind;
	if (quiet != m_kinds.end())
	{
		*quiet = std::move(fresh);
		return *quiet;
	}
	// The "other" kind reports at the highest level it has seen and keeps the newest text.
	m_other.level = std::max(m_other.level, level);
	m_other.text = text;
	return m_other;
}

bool LogThrottle::takeBudget(Clock::time_point now)
{
	// The window restarts after a full second, or when the given time goes backwards.
	if (now - m_windowStart >= budgetWindow || now < m_windowStart)
	{
		m_windowStart = now;
		m_linesInWindow = 0;
	}
	if (m_linesInWindow >= m_limits.linesPerSecond)
		return false;
	++m_linesInWindow;
	return true;
}

void LogThrottle::collectSummaries(Clock::time_point now, bool force, std::vector<Line>& lines)
{
	// The "other" kind has no first line of its own, so its summary is always due.
	const auto summarise = [&](Kind& kind, bool due, const auto& text) {
		// With force (flush), every count is written regardless of whether it is due or the budget
		// is spent.
		if (kind.heldBack == 0 || (!force && (!due || !takeBudget(now))))
			return;
		lines.push_back({kind.level, text(std::to_string(kind.heldBack), secondsText(now - kind.firstHeldBack))});
		m_heldBackTotal -= kind.heldBack;
		kind.heldBack = 0;
		kind.logged = true;
		kind.lastLine = now;
	};
	for (Kind& kind : m_kinds)
	{
		const bool logged = kind.logged;
		// A kind whose first line was never written is due at once; one that was written is due
		// summaryInterval after its last line.
		summarise(kind, !logged || now - kind.lastLine >= m_limits.summaryInterval,
			[&](const std::string& count, const std::string& span) {
				return logged ? kind.text + " [repeated " + count + " more times in the last " + span + " s]"
							  : kind.text + " [" + count + " times in the last " + span + " s]";
			});
	}
	summarise(m_other, true, [&](const std::string& count, const std::string& span) {
		return count + " further messages of other kinds in the last " + span + " s; the last: " + m_other.text;
	});
}

void LogThrottle::write(const std::vector<Line>& lines)
{
	for (const Line& line : lines)
		logMessage(line.level, line.text);
}

}  // namespace ur_rtde
