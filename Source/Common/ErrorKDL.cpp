/*
 * Turns KDL solver return codes into text through a table built when the library loads. Wrapping
 * logs that text once at error level, and unknown codes get a generic text carrying the number.
 */
#include "Source/Common/ErrorKDL.h"

#include <unordered_map>

#include "Host/Core/Log.h"

namespace Kestrova {
namespace Robotics {
namespace {

// Built while the library loads and only read afterwards, from any thread.
const std::string m_domain = "KDL";

// The codes of KDL's solver interface.
const std::unordered_map<int, std::string> m_errorDictionary = {
	{1, "Converged but degraded solution (e.g. WDLS with psuedo-inverse singular)"},
	{0, "No error"},
	{-1, "Failed to converge"},
	{-2, "Undefined error"},
	{-3, "Chain size changed"},
	{-4, "Input size does not match internal state"},
	{-5, "Maximum number of iterations exceeded"},
	{-6, "Requested index out of range"},
	{-7, "Not yet implemented"},
	{-8, "Internal svd calculation failed"},
};

}  // namespace

ErrorKDL::ErrorKDL(int code)
	: m_code(code)
{}

void ErrorKDL::handle()
{
	// Code 0 is the solver's success value, so there is nothing to report.
	if (m_code == 0)
		return;
	// The level is checked first, so message() and its lookup run only when the log would accept
	// the entry.
	if (Log::isAccepted(Log::Error, ""))
		Log::log(Log::Error, "", message(), "", -1);
}

std::string ErrorKDL::domain() const
{
	return m_domain;
}

int ErrorKDL::id() const
{
	return m_code;
}

std::string ErrorKDL::message() const
{
	auto entry = m_errorDictionary.find(m_code);
	if (entry != m_errorDictionary.end())
		return entry->second;
	// Example: code -9 is not in the table and gives "Unknown KDL error with value: -9".
	return "Unknown KDL error with value: " + std::to_string(m_code);
}

}  // namespace Robotics
}  // namespace Kestrova
