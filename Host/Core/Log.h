#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kestrova {
namespace Log {

/// Message levels; a line is written when its level is at least the global level.
enum Level : int
{
	Debug = 1,
	Info = 2,
	Warning = 3,
	Error = 4
};

struct Record
{
	int level = Info;
	std::string category;
	std::string text;
	std::string file;
	int line = -1;
	uint64_t millisecondsSinceEpoch = 0;
};

/// Receives every written line. Sinks are called on the logging thread, one line
/// at a time per sink (the log serialises calls into each sink).
class Sink
{
public:
	virtual ~Sink() = default;
	virtual void write(const Record& record) = 0;
};

/// Writes "time level [category] text" lines to standard error.
/// The text as the console shows it: control characters (escape sequences
/// among them, also the UTF-8 C1 controls), bidirectional overrides and
/// isolates, and bytes that are no well-formed UTF-8 written as \xNN per byte,
/// and lines after the first indented, so that a name read from a file can
/// neither forge or hide a record nor drive the terminal.
std::string printableOnConsole(const std::string& text);

class ConsoleSink : public Sink
{
public:
	void write(const Record& record) override;
};

/// Keeps every line in memory so that tests can assert exact texts and levels.
class CaptureSink : public Sink
{
public:
	void write(const Record& record) override;

	std::vector<Record> records() const;
	/// Lines with the given level and category, in order.
	std::vector<std::string> texts(int level, const std::string& category) const;
	bool contains(int level, const std::string& category, const std::string& text) const;
	/// Lines whose text contains the given fragment, at any level and category.
	size_t countContaining(const std::string& fragment) const;
	void clear();

private:
	mutable std::mutex m_mutex;
	std::vector<Record> m_records;
};

void setGlobalLevel(int level);
int globalLevel();

/// True when a line of this level and category would be written.
bool isAccepted(int level, const std::string& category);

/// Writes one line to every sink if the level passes the global level.
void log(int level, const std::string& category, const std::string& text, const std::string& file = "", int line = -1);

void addSink(std::shared_ptr<Sink> sink);
void removeSink(const std::shared_ptr<Sink>& sink);
/// The console sink that is installed at start-up; removing it silences the console.
std::shared_ptr<Sink> consoleSink();

/// Installs a capture sink for the lifetime of the object, optionally lowering
/// the global level (restored afterwards) and muting the console meanwhile.
class ScopedCapture
{
public:
	explicit ScopedCapture(int level = Debug, bool muteConsole = true);
	~ScopedCapture();
	ScopedCapture(const ScopedCapture&) = delete;
	ScopedCapture& operator=(const ScopedCapture&) = delete;

	CaptureSink& sink() { return *m_sink; }
	CaptureSink* operator->() { return m_sink.get(); }
	const CaptureSink* operator->() const { return m_sink.get(); }

private:
	std::shared_ptr<CaptureSink> m_sink;
	int m_previousLevel;
	bool m_mutedConsole;
};

}  // namespace Log
}  // namespace Kestrova
