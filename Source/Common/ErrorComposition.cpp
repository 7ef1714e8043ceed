/*
 * A list of owned error clones. The single-value queries read the last entry, the list queries
 * walk every entry in order, and joining copies the list and then appends. Entries are only ever
 * added through cloneImpl, so a composition never shares an error object with its operands or with
 * its copies.
 */
#include "Source/Common/ErrorComposition.h"

namespace Kestrova {
namespace Robotics {

ErrorComposition::ErrorComposition(const ErrorInterface& error)
{
	// Cloned, so the caller keeps its own error.
	m_errors.emplace_back(error.cloneImpl());
}

// Both bases are default-constructed rather than copied; the list is rebuilt by cloning each
// entry.
ErrorComposition::ErrorComposition(const ErrorComposition& other)
	: ErrorInheritanceHelper()
	, Utils::NotCopyable()
{
	m_errors.reserve(other.m_errors.size());
	for (const auto& error : other.m_errors)
		m_errors.emplace_back(error->cloneImpl());
}

std::string ErrorComposition::domain() const
{
	return last().domain();
}

int ErrorComposition::id() const
{
	return last().id();
}

std::string ErrorComposition::message() const
{
	return last().message();
}

ErrorComposition ErrorComposition::operator|(const ErrorInterface& other) const
{
	ErrorComposition joined(*this);
	// A composition operand is unpacked entry by entry so that the list stays flat. Example:
	// (A|B)|(C|D) holds A, B, C, D rather than three levels.
	if (auto* composition = dynamic_cast<const ErrorComposition*>(&other))
	{
		for (const auto& error : composition->m_errors)
			joined.m_errors.emplace_back(error->cloneImpl());
	}
	else
	{
		joined.m_errors.emplace_back(other.cloneImpl());
	}
	return joined;
}

std::vector<std::string> ErrorComposition::messages() const
{
	std::vector<std::string> result;
	for (const auto& error : m_errors)
		result.push_back(error->message());
	return result;
}

std::vector<std::string> ErrorComposition::domains() const
{
	std::vector<std::string> result;
	for (const auto& error : m_errors)
		result.push_back(error->domain());
	return result;
}

std::vector<int> ErrorComposition::ids() const
{
	std::vector<int> result;
	for (const auto& error : m_errors)
		result.push_back(error->id());
	return result;
}

}  // namespace Robotics
}  // namespace Kestrova
