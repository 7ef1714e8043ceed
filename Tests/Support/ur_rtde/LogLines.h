#pragma once

#include <cstddef>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "Support/ur_rtde/Logging.h"

namespace ur_rtde {

/// Takes over the layer's log while it lives and keeps every line.
class LogLines
{
public:
	LogLines()
	{
		setLogHandler([this](LogLevel, const std::string& text) {
			std::lock_guard<std::mutex> lock(m_mutex);
			m_lines.push_back(text);
		});
	}
	~LogLines() { setLogHandler(nullptr); }
	LogLines(const LogLines&) = delete;
	LogLines& operator=(const LogLines&) = delete;

	std::vector<std::string> all() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_lines;
	}
	size_t count() const { return all().size(); }
	size_t countContaining(const std::string& part) const
	{
		size_t found = 0;
		for (const std::string& line : all())
			found += line.find(part) != std::string::npos ? 1 : 0;
		return found;
	}
	/// The messages the lines stand for: one for a plain line, the count for a
	/// summary of messages held back.
	size_t messagesCounted(const std::string& part = "") const
	{
		static const std::regex repeated(R"(\[repeated (\d+) more times in the last)");
		static const std::regex held(R"(\[(\d+) times in the last)");
		static const std::regex others(R"(^(\d+) further messages of other kinds)");
		size_t total = 0;
		for (const std::string& line : all())
		{
			if (line.find(part) == std::string::npos)
				continue;
			std::smatch match;
			if (std::regex_search(line, match, repeated) || std::regex_search(line, match, held) ||
				std::regex_search(line, match, others))
				total += std::stoul(match[1].str());
			else
				++total;
		}
		return total;
	}

private:
	mutable std::mutex m_mutex;
	std::vector<std::string> m_lines;
};

}  // namespace ur_rtde
