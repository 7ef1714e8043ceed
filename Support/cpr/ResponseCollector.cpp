#include "Support/cpr/ResponseCollector.h"

#include <cstring>
#include <new>

namespace cpr {

ResponseCollector::ResponseCollector(ResponseLimits limits)
	: m_limits(limits)
{}

bool ResponseCollector::addHeaderLine(const char* data, std::size_t size) noexcept
{
	if (m_headersTooLarge || size > m_limits.headerBytes - m_headerBytes)
	{
		m_headersTooLarge = true;
		return false;
	}
	m_headerBytes += size;
	if (size < 5 || std::memcmp(data, "HTTP/", 5) != 0)
		return true;
	// A later status line (after "100 Continue" or a redirect) replaces the earlier one.
	while (size > 0 && (data[size - 1] == '\r' || data[size - 1] == '\n'))
		--size;
	try
	{
		m_statusLine.assign(data, size);
		// It ends up in messages: a stray control character of a broken answer must not shape them.
		for (char& c : m_statusLine)
			if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
				c = ' ';
	}
	catch (const std::bad_alloc&)
	{
		m_headersTooLarge = true;
		return false;
	}
	return true;
}

bool ResponseCollector::addBody(const char* data, std::size_t size) noexcept
{
	if (m_bodyTooLarge || size > m_limits.bodyBytes - m_body.size())
	{
		m_bodyTooLarge = true;
		return false;
	}
	try
	{
		m_body.append(data, size);
	}
	catch (const std::bad_alloc&)
	{
		m_bodyTooLarge = true;
		return false;
	}
	return true;
}

Error ResponseCollector::error() const
{
	if (m_headersTooLarge)
		return {ErrorCode::ResponseTooLarge,
			"The answer's headers are longer than " + std::to_string(m_limits.headerBytes) + " bytes; the request was ended"};
	if (m_bodyTooLarge)
		return {ErrorCode::ResponseTooLarge,
			"The answer's body is longer than " + std::to_string(m_limits.bodyBytes) + " bytes; the request was ended"};
	return {};
}

}  // namespace cpr
