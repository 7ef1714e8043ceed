/*
 * Converts between raw text and XML text in both directions. escapeXmlText writes markup
 * characters, control bytes and a blank at either end as references. decodeXmlText scans for '&'
 * and passes each candidate to decodeReference, which knows the five predefined entities and
 * decimal or hexadecimal numeric references and writes them out as UTF-8 through appendUtf8. An
 * '&' it does not recognise is copied unchanged. The trim helpers drop space, tab, CR and LF from
 * one end of a view without copying.
 */
#include "Host/Config/XmlText.h"

#include <charconv>

namespace Kestrova {
namespace PropertiesDetail {
namespace {

bool isXmlSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Encodes one code point as one to four UTF-8 bytes, picking the length by range: 0xE9 is below
// 0x800, so it gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, unsigned long codePoint)
{
	if (codePoint < 0x80)
		out += static_cast<char>(codePoint);
	else if (codePoint < 0x800)
	{
		out += static_cast<char>(0xC0 | (codePoint >> 6));
		out += static_cast<char>(0x80 | (codePoint & 0x3F));
	}
	else if (codePoint < 0x10000)
	{
		out += static_cast<char>(0xE0 | (codePoint >> 12));
		out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (codePoint & 0x3F));
	}
	else
	{
		out += static_cast<char>(0xF0 | (codePoint >> 18));
		out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
		out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (codePoint & 0x3F));
	}
}

/// Decodes the reference starting at text[0] == '&'; returns its length, or 0
/// when it is not a reference this reader knows.
size_t decodeReference(std::string_view text, std::string& out)
{
	// The longest reference this reader knows is "&#x10FFFF;".
	size_t end = text.substr(0, 12).find(';');
	// A ';' at position 0 or 1 would leave an empty name (as in "&;"), so such text is not a
	// reference.
	if (end == std::string_view::npos || end < 2)
		return 0;
	std::string_view name = text.substr(1, end - 1);
	static const std::pair<std::string_view, char> predefined[] = {
		{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
	for (const auto& [entity, character] : predefined)
		if (name == entity)
		{
			out += character;
			return end + 1;
		}
	// A name of just "#" is rejected before digits[0] is read.
	if (name[0] != '#' || name.size() < 2)
		return 0;
	int base = 10;
	std::string_view digits = name.substr(1);
	// After "x" is removed, "&#x;" leaves no digits; the empty check below rejects it.
	if (digits[0] == 'x' || digits[0] == 'X')
	{
		base = 16;
		digits.remove_prefix(1);
	}
	unsigned long codePoint = 0;
	// For "&#x41;" the name is "#x41", the base is 16 and the digits are "41", giving 0x41. An 'A'
	// is appended and 6 is returned, since ';' is at 5.
	auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, base);
	// Every digit must be consumed, so "&#12a;" is not a reference and its '&' is copied
	// literally.
	if (digits.empty() || error != std::errc() || last != digits.data() + digits.size() || codePoint > 0x10FFFF)
		return 0;
	appendUtf8(out, codePoint);
	return end + 1;
}

}  // namespace

std::string escapeXmlText(std::string_view text)
{
	std::string out;
	out.reserve(text.size() + 16);
	for (size_t i = 0; i < text.size(); ++i)
	{
		const char c = text[i];
		const auto byte = static_cast<unsigned char>(c);
		if (c == '&')
			out += "&amp;";
		else if (c == '<')
			out += "&lt;";
		else if (c == '>')
			out += "&gt;";
		else if (c == '"')
			out += "&quot;";
		else if (byte < 0x20 || (c == ' ' && (i == 0 || i + 1 == text.size())))
			out += "&#" + std::to_string(byte) + ";";
		else
			out += c;
	}
	return out;
}

std::string decodeXmlText(std::string_view text)
{
	std::string out;
	out.reserve(text.size());
	for (size_t i = 0; i < text.size();)
	{
		if (text[i] == '&')
		{
			// A rejected reference falls through, so "a & b" decodes to itself.
			if (size_t length = decodeReference(text.substr(i), out))
			{
				i += length;
				continue;
			}
		}
		out += text[i++];
	}
	return out;
}

std::string_view trimLeadingXmlSpace(std::string_view text)
{
	while (!text.empty() && isXmlSpace(text.front()))
		text.remove_prefix(1);
	return text;
}

std::string_view trimTrailingXmlSpace(std::string_view text)
{
	while (!text.empty() && isXmlSpace(text.back()))
		text.remove_suffix(1);
	return text;
}

}  // namespace PropertiesDetail
}  // namespace Kestrova
