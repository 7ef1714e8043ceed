#pragma once

#include <string>
#include <vector>

namespace Kestrova {
namespace String {

/// Splits at every occurrence of the separator; empty parts are kept
/// ("a::b" split at ":" gives "a", "", "b").
std::vector<std::string> split(const std::string& text, const std::string& separator);

/// Options of split, combined as bits; 0 gives the plain split above.
enum SplitOption : int
{
	/// Each part loses leading and trailing white space.
	SplitTrim = 1,
	/// Empty parts (between adjacent separators, before a leading or after a
	/// trailing separator, or an empty text) are left out.
	SplitSkipEmpty = 2
};
/// Splits as above, then applies the options. An empty separator leaves the
/// text whole (one part, or none when it is empty and SplitSkipEmpty is set).
std::vector<std::string> split(const std::string& text, const std::string& separator, int options);
bool startsWith(const std::string& text, const std::string& prefix);
bool endsWith(const std::string& text, const std::string& suffix);
void replaceAll(std::string& text, const std::string& what, const std::string& with);
std::string replaceAllCopy(std::string text, const std::string& what, const std::string& with);
std::string toLowerCopy(std::string text);
std::string trimCopy(const std::string& text);
std::string join(const std::vector<std::string>& parts, const std::string& separator);

}  // namespace String
}  // namespace Kestrova
