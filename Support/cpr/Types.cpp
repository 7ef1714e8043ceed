/*
 * Builds the value of the Cookie header by joining each name=value pair with "; " in the map's
 * name order, with values percent-encoded when encode is set.
 */
#include "Support/cpr/Types.h"

namespace cpr {
namespace {

bool isUnreserved(unsigned char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
		c == '~';
}

std::string urlEncoded(const std::string& text)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string encoded;
	encoded.reserve(text.size());
	for (unsigned char c : text)
	{
		if (isUnreserved(c))
			encoded += static_cast<char>(c);
		else
		{
			encoded += '%';
			// High nibble first, then low, in upper-case hex: a space (0x20) becomes "%20".
			encoded += hex[c >> 4];
			encoded += hex[c & 0x0F];
		}
	}
	return encoded;
}

}  // namespace

std::string Cookies::headerValue() const
{
	std::string header;
	for (const auto& [name, value] : values)
	{
		if (!header.empty())
			header += "; ";
		// Only the value is encoded; the name goes out as stored.
		header += name + "=" + (encode ? urlEncoded(value) : value);
	}
	return header;
}

}  // namespace cpr
