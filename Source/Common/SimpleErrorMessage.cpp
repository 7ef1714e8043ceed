/*
 * Implements a plain text error: a fixed domain string, id 0 for every message, and the stored
 * text. File and line reach callers only through their accessors.
 */
#include "Source/Common/SimpleErrorMessage.h"

namespace Kestrova {
namespace Robotics {

SimpleErrorMessage::SimpleErrorMessage(std::string message, std::string file, int line)
	: m_message(std::move(message))
	, m_file(std::move(file))
	, m_line(line)
{}

std::string SimpleErrorMessage::domain() const
{
	return "Simple Error Message";
}

int SimpleErrorMessage::id() const
{
	return 0;
}

std::string SimpleErrorMessage::message() const
{
	return m_message;
}

}  // namespace Robotics
}  // namespace Kestrova
