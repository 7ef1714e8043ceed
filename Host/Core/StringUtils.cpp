/*
 * Small text helpers on std::string: splitting, affix tests, replacement, case folding, trimming
 * and joining. The optioned split builds on the plain split, and trimming comes from trimCopy.
 */
#include "Host/Core/StringUtils.h"

#include <algorithm>
#include <cctype>

namespace Kestrova {
namespace String {

std::vector<std::string> split(const std::string& text, const std::string& separator)
{
	std::vector<std::string> parts;
	// An empty separator would be found at every position and never advance start, so the text is
	// returned whole.
	if (separator.empty())
	{
		parts.push_back(text);
		return parts;
	}
	size_t start = 0;
	while (true)
	{
		// Example: ",a," split at "," gives "", "a" and "", since text before the first and after
		// the last separator is always pushed.
		size_t found = text.find(separator, start);
		if (found == std::string::npos)
		{
			parts.push_back(text.substr(start));
			return parts;
		}
		parts.push_back(text.substr(start, found - start));
		start = found + separator.size();
	}
}

std::vector<std::string> split(const std::string& text, const std::string& separator, int options)
{
	std::vector<std::string> parts = split(text, separator);
	// Trimming runs before the empty filter, so a part of only white space is dropped when both
	// options are set.
	if (options & SplitTrim)
		for (auto& part : parts)
			part = trimCopy(part);
	if (options & SplitSkipEmpty)
		parts.erase(
			std::remove_if(parts.begin(), parts.end(), [](const std::string& part) { return part.empty(); }), parts.end());
	return parts;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
	// When the prefix is longer than the text, compare sees a shorter substring, so the result is
	// false.
	return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
	// The size check keeps the subtraction from wrapping around when the suffix is longer than the
	// text.
	return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
	// An empty search text would match at every position without end.
	if (what.empty())
		return;
	size_t pos = 0;
	while ((pos = text.find(what, pos)) != std::string::npos)
	{
		text.replace(pos, what.size(), with);
		// Searching resumes after the inserted text, so replacing "a" with "aa" in "a" gives "aa"
		// and does not loop.
		pos += with.size();
	}
}

std::string replaceAllCopy(std::string text, const std::string& what, const std::string& with)
{
	replaceAll(text, what, with);
	return text;
}

std::string toLowerCopy(std::string text)
{
	// Passing a negative char to std::tolower is undefined, so each char is first converted to
	// unsigned char.
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return text;
}

std::string trimCopy(const std::string& text)
{
	const char* ws = " \t\r\n\f\v";
	size_t first = text.find_first_not_of(ws);
	if (first == std::string::npos)
		return {};
	size_t last = text.find_last_not_of(ws);
	return text.substr(first, last - first + 1);
}

std::string join(const std::vector<std::string>& parts, const std::string& separator)
{
	std::string result;
	for (size_t i = 0; i < parts.size(); ++i)
	{
		// The separator goes only between parts, so one part gives that part alone and no parts
		// give "".
		if (i)
			result += separator;
		result += parts[i];
	}
	return result;
}

}  // namespace String
}  // namespace Kestrova
