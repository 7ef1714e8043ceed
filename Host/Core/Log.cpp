#include "Host/Core/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "Host/Core/ThreadProblems.h"

namespace Kestrova {
namespace Log {
namespace {

struct Registry
{
	std::mutex mutex;
	std::vector<std::shared_ptr<Sink>> sinks;
	std::shared_ptr<Sink> console = std::make_shared<ConsoleSink>();
	// One lock for all writes keeps lines from different threads whole.
	std::mutex writeMutex;

	Registry() { sinks.push_back(console); }
};

// Function-local so that logging from static initialisers of other libraries works.
Registry& registry()
{
	static Registry instance;
	return instance;
}

std::atomic<int>& levelStore()
{
	static std::atomic<int> level{Info};
	return level;
}

const char* levelName(int level)
{
	switch (level)
	{
		case Debug: return "DEBUG";
		case Info: return "INFO";
		case Warning: return "WARNING";
		case Error: return "ERROR";
		default: return "LOG";
	}
}

thread_local ThreadProblems* currentThreadProblems = nullptr;

uint64_t nowMs()
{
	using namespace std::chrono;
	return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

namespace {

void appendEscaped(std::string& out, const char* bytes, std::size_t count)
{
	for (std::size_t i = 0; i < count; ++i)
	{
		char escaped[8];
		std::snprintf(escaped, sizeof(escaped), "\\x%02x", static_cast<unsigned char>(bytes[i]));
		out += escaped;
	}
}

/// The length of the well-formed UTF-8 sequence at text[at] (lead byte 0xc2 or
/// above), or 0 when the bytes there form none.
std::size_t utf8SequenceLength(const std::string& text, std::size_t at)
{
	const auto lead = static_cast<unsigned char>(text[at]);
	const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
	if (lead < 0xc2 || lead > 0xf4 || at + length > text.size())
		return 0;
	for (std::size_t i = 1; i < length; ++i)
		if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80)
			return 0;
	const auto second = static_cast<unsigned char>(text[at + 1]);
	// Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
	if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
		(lead == 0xf4 && second > 0x8f))
		return 0;
	return length;
}

/// Code points a terminal acts on or that change how the text around them reads:
/// the C1 controls (U+0080 to U+009F, among them the single-character CSI) and the
/// bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to
/// U+2069), and the line and paragraph separators (U+2028, U+2029), which some
/// terminals break lines at.
bool forgesOrHidesText(const std::string& text, std::size_t at, std::size_t length)
{
	const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
	if (length == 2)
		return byte(0) == 0xc2 && byte(1) <= 0x9f;
	if (length != 3 || byte(0) != 0xe2)
		return false;
	return (byte(1) == 0x80 && byte(2) >= 0xa8 && byte(2) <= 0xae) || (byte(1) == 0x81 && byte(2) >= 0xa6 && byte(2) <= 0xa9);
}

}  // namespace

std::string printableOnConsole(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for (std::size_t at = 0; at < text.size();)
	{
		const char c = text[at];
		const auto byte = static_cast<unsigned char>(c);
		if (c == '\n')
			out += "\n    ";  // a continuation line is indented: it cannot pass for a record of its own
		else if (c == '\t' || (byte >= 0x20 && byte < 0x7f))
			out += c;
		else if (byte < 0x80)
			appendEscaped(out, &text[at], 1);
		else
		{
			// A byte that starts no well-formed sequence is escaped alone: a terminal
			// that does not read UTF-8 could take it for a C1 control.
			const std::size_t length = utf8SequenceLength(text, at);
			if (length == 0)
				appendEscaped(out, &text[at], 1);
			else if (forgesOrHidesText(text, at, length))
				appendEscaped(out, &text[at], length);
			else
				out.append(text, at, length);
			at += length == 0 ? 1 : length;
			continue;
		}
		++at;
	}
	return out;
}

void ConsoleSink::write(const Record& r)
{
	std::time_t seconds = static_cast<std::time_t>(r.millisecondsSinceEpoch / 1000);
	std::tm utc{};
	gmtime_r(&seconds, &utc);
	char stamp[32];
	std::strftime(stamp, sizeof(stamp), "%H:%M:%S", &utc);
	std::fprintf(stderr, "%s.%03u %s [%s] %s\n", stamp, static_cast<unsigned>(r.millisecondsSinceEpoch % 1000),
		levelName(r.level), printableOnConsole(r.category).c_str(), printableOnConsole(r.text).c_str());
}

void CaptureSink::write(const Record& record)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_records.push_back(record);
}

std::vector<Record> CaptureSink::records() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_records;
}

std::vector<std::string> CaptureSink::texts(int level, const std::string& category) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	std::vector<std::string> result;
	for (const auto& r : m_records)
		if (r.level == level && r.category == category)
			result.push_back(r.text);
	return result;
}

bool CaptureSink::contains(int level, const std::string& category, const std::string& text) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return std::any_of(m_records.begin(), m_records.end(),
		[&](const Record& r) { return r.level == level && r.category == category && r.text == text; });
}

size_t CaptureSink::countContaining(const std::string& fragment) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return static_cast<size_t>(std::count_if(
		m_records.begin(), m_records.end(), [&](const Record& r) { return r.text.find(fragment) != std::string::npos; }));
}

void CaptureSink::clear()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_records.clear();
}

void setGlobalLevel(int level)
{
	levelStore().store(level);
}

int globalLevel()
{
	return levelStore().load();
}

bool isAccepted(int level, const std::string& /*category*/)
{
	return level >= globalLevel();
}

void log(int level, const std::string& category, const std::string& text, const std::string& file, int line)
{
	if (currentThreadProblems && level >= Warning)
		currentThreadProblems->record(level, text);
	if (!isAccepted(level, category))
		return;
	Record record{level, category, text, file, line, nowMs()};
	auto& reg = registry();
	std::vector<std::shared_ptr<Sink>> sinks;
	{
		std::lock_guard<std::mutex> lock(reg.mutex);
		sinks = reg.sinks;
	}
	std::lock_guard<std::mutex> lock(reg.writeMutex);
	for (const auto& sink : sinks)
		sink->write(record);
}

void addSink(std::shared_ptr<Sink> sink)
{
	auto& reg = registry();
	std::lock_guard<std::mutex> lock(reg.mutex);
	if (std::find(reg.sinks.begin(), reg.sinks.end(), sink) == reg.sinks.end())
		reg.sinks.push_back(std::move(sink));
}

void removeSink(const std::shared_ptr<Sink>& sink)
{
	auto& reg = registry();
	std::lock_guard<std::mutex> lock(reg.mutex);
	reg.sinks.erase(std::remove(reg.sinks.begin(), reg.sinks.end(), sink), reg.sinks.end());
}

std::shared_ptr<Sink> consoleSink()
{
	return registry().console;
}

ThreadProblems::ThreadProblems()
	: m_outer(currentThreadProblems)
{
	currentThreadProblems = this;
}

ThreadProblems::~ThreadProblems()
{
	currentThreadProblems = m_outer;
}

std::string ThreadProblems::latest() const
{
	return m_lastError.empty() ? m_lastWarning : m_lastError;
}

void ThreadProblems::record(int level, const std::string& text)
{
	(level >= Error ? m_lastError : m_lastWarning) = text;
}

ScopedCapture::ScopedCapture(int level, bool muteConsole)
	: m_sink(std::make_shared<CaptureSink>())
	, m_previousLevel(globalLevel())
	, m_mutedConsole(muteConsole)
{
	setGlobalLevel(level);
	if (m_mutedConsole)
		removeSink(consoleSink());
	addSink(m_sink);
}

ScopedCapture::~ScopedCapture()
{
	removeSink(m_sink);
	if (m_mutedConsole)
		addSink(consoleSink());
	setGlobalLevel(m_previousLevel);
}

}  // namespace Log
}  // namespace Kestrova
