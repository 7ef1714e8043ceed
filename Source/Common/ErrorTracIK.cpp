#include "Source/Common/ErrorTracIK.h"

#include <unordered_map>

namespace Kestrova {
namespace Robotics {
namespace {

// Built while the library loads and only read afterwards, from any thread.
const std::string m_domain = "TRAK_IK";

const std::unordered_map<int, std::string> m_errorDictionary = {
	{-1, "TRAC-IK was not properly initialized with a valid chain or limits"},
	{-3, "Failed to find a solution"},
};

}  // namespace

ErrorTracIK::ErrorTracIK(int code)
	: m_code(code)
{}

void ErrorTracIK::handle() {}

std::string ErrorTracIK::domain() const
{
	return m_domain;
}

int ErrorTracIK::id() const
{
	return m_code;
}

std::string ErrorTracIK::message() const
{
	auto entry = m_errorDictionary.find(m_code);
	if (entry != m_errorDictionary.end())
		return entry->second;
	return "Unknown TRAC_IK error with value: " + std::to_string(m_code);
}

}  // namespace Robotics
}  // namespace Kestrova
