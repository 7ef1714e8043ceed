#pragma once

#include <string>
#include <vector>

namespace Kestrova {
namespace String {

/// Splits at every occurrence of the separator; empty parts are kept
/// ("a::b" split at ":" gives "a", "", "b").
std::vector<std::string> split(const std::string& text, const std::string& separator);
bool startsWith(const std::string& text, const std::string& prefix);
bool endsWith(const std::string& text, const std::string& suffix);
void replaceAll(std::string& text, const std::string& what, const std::string& with);
std::string replaceAllCopy(std::string text, const std::string& what, const std::string& with);
std::string toLowerCopy(std::string text);
std::string trimCopy(const std::string& text);
std::string join(const std::vector<std::string>& parts, const std::string& separator);

}  // namespace String
}  // namespace Kestrova
