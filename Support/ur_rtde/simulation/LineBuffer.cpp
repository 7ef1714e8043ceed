#include "Support/ur_rtde/simulation/LineBuffer.h"

#include <stdexcept>

namespace ur_rtde {
namespace simulation {

LineBuffer::LineBuffer(size_t lineLimit)
	: m_lineLimit(lineLimit)
{}

void LineBuffer::append(const char* data, size_t size, const LineHandler& onLine)
{
	m_text.append(data, size);
	// Lines are taken from a moving start and the used text erased once, so that
	// many short lines in one read cost no more than the read itself.
	size_t start = 0;
	for (size_t end = m_text.find('\n'); end != std::string::npos; end = m_text.find('\n', start))
	{
		std::string line = m_text.substr(start, end - start);
		start = end + 1;
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		bool goOn = false;
		try
		{
			goOn = onLine(line);
		}
		catch (...)
		{
			m_text.clear();
			throw;
		}
		if (!goOn)
		{
			m_text.clear();
			return;
		}
	}
	m_text.erase(0, start);
	if (m_text.size() > m_lineLimit)
	{
		m_text.clear();
		m_text.shrink_to_fit();
		throw std::length_error("a line longer than " + std::to_string(m_lineLimit) + " bytes");
	}
}

}  // namespace simulation
}  // namespace ur_rtde
