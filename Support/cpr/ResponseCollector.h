#pragma once

#include <cstddef>
#include <string>

#include "Support/cpr/Types.h"

namespace cpr {

/// Gathers one answer as it arrives, in chunks of any size: the header lines
/// (keeping the last status line, without its line break and with any other
/// control character turned into a blank) and the body, each
/// within its limit. Once a limit is passed it takes nothing more and says so;
/// it never throws (an allocation failure counts as passing the limit), since
/// it is fed from inside the HTTP library's callbacks.
class ResponseCollector
{
public:
	explicit ResponseCollector(ResponseLimits limits);

	/// One header line as the HTTP library hands it over; false once the
	/// header section passed its limit.
	bool addHeaderLine(const char* data, std::size_t size) noexcept;
	/// A chunk of the body; false once the body passed its limit.
	bool addBody(const char* data, std::size_t size) noexcept;

	/// Why the answer was cut off; Ok while it is within the limits.
	Error error() const;
	std::string takeBody() { return std::move(m_body); }
	std::string takeStatusLine() { return std::move(m_statusLine); }

private:
	ResponseLimits m_limits;
	std::size_t m_headerBytes = 0;
	std::string m_statusLine;
	std::string m_body;
	bool m_headersTooLarge = false;
	bool m_bodyTooLarge = false;
};

}  // namespace cpr
