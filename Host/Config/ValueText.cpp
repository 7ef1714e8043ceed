/*
 * Implements the number, boolean and word-list text conversions that the ValueText templates build
 * on. Each parser trims blanks and requires the rest of the text to be consumed whole. It parses
 * into a local and writes its output only on success.
 */
#include "Host/Config/ValueText.h"

#include <cctype>
#include <charconv>
#include <system_error>

namespace Kestrova {
namespace PropertiesDetail {
namespace {

bool isBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
	while (!text.empty() && isBlank(text.front()))
		text.remove_prefix(1);
	while (!text.empty() && isBlank(text.back()))
		text.remove_suffix(1);
	return text;
}

/// Numbers written by hand may carry a '+' sign, which from_chars refuses.
std::string_view withoutPlus(std::string_view text)
{
	// A single leading '+' is dropped only when a non-sign follows. So "+5" reads as 5, while "+",
	// "++5" and "+-5" are kept as they are and refused.
	if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
		text.remove_prefix(1);
	return text;
}

template <typename T>
bool parseWhole(std::string_view text, T& value)
{
	text = withoutPlus(trimmed(text));
	if (text.empty())
		return false;
	T parsed{};
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
	// Leftover characters, as in "12abc", or a value out of range for T fail the whole parse. For
	// unsigned T, "-1" is refused because from_chars takes no minus sign there.
	if (error != std::errc() || end != text.data() + text.size())
		return false;
	value = parsed;
	return true;
}

template <typename T>
std::string formatShortest(T value)
{
	char buffer[64];
	// to_chars without a precision gives the shortest form that reads back to the same value.
	auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
	if (error != std::errc())
		return std::to_string(value);
	return std::string(buffer, end);
}

}  // namespace

std::string formatReal(double value)
{
	return formatShortest(value);
}
std::string formatReal(float value)
{
	return formatShortest(value);
}

bool parseReal(std::string_view text, double& value)
{
	return parseWhole(text, value);
}
bool parseReal(std::string_view text, float& value)
{
	return parseWhole(text, value);
}
bool parseSigned(std::string_view text, long long& value)
{
	return parseWhole(text, value);
}
bool parseUnsigned(std::string_view text, unsigned long long& value)
{
	return parseWhole(text, value);
}

bool parseBool(std::string_view text, bool& value)
{
	text = trimmed(text);
	auto equalsIgnoringCase = [text](std::string_view word) {
		if (text.size() != word.size())
			return false;
		for (size_t i = 0; i < word.size(); ++i)
			if (static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))) != word[i])
				return false;
		return true;
	};
	if (text == "1" || equalsIgnoringCase("true"))
		value = true;
	else if (text == "0" || equalsIgnoringCase("false"))
		value = false;
	else
		return false;
	return true;
}

std::vector<std::string_view> splitWords(std::string_view text)
{
	std::vector<std::string_view> words;
	size_t position = 0;
	while (position < text.size())
	{
		while (position < text.size() && isBlank(text[position]))
			++position;
		size_t start = position;
		while (position < text.size() && !isBlank(text[position]))
			++position;
		// Runs of blanks yield no empty words. The views point into text, which must outlive the
		// result.
		if (position > start)
			words.push_back(text.substr(start, position - start));
	}
	return words;
}

}  // namespace PropertiesDetail
}  // namespace Kestrova
