/*
 * Holds a caught exception and gets its text by rethrowing it into a local handler that tries the
 * common thrown types in turn. The domain is fixed and the id is always 0.
 */
#include "Source/Common/ErrorException.h"

#include <cassert>

namespace Kestrova {
namespace Robotics {

ErrorException::ErrorException(std::exception_ptr exception)
	: m_exception(std::move(exception))
{
	assert(m_exception && "ErrorException needs a caught exception");
}

std::string ErrorException::domain() const
{
	return "Exception Error";
}

int ErrorException::id() const
{
	return 0;
}

std::string ErrorException::message() const
{
	const std::string primitivePrefix = "Primitive type exception with value: ";
	// Reached when asserts are compiled out and a null pointer was passed in.
	if (!m_exception)
		return "Unknown Exception";
	try
	{
		std::rethrow_exception(m_exception);
	}
	catch (const std::exception& e)
	{
		return e.what();
	}
	catch (const std::string& text)
	{
		return text;
	}
	catch (const char* text)
	{
		// A null thrown pointer gives empty text instead of building a string from null.
		return text ? text : "";
	}
	catch (double value)
	{
		// Example: a thrown 2.5 gives the prefix followed by "2.500000". A thrown float or long
		// matches no handler and gives "Unknown Exception".
		return primitivePrefix + std::to_string(value);
	}
	catch (int value)
	{
		return primitivePrefix + std::to_string(value);
	}
	catch (...)
	{
		return "Unknown Exception";
	}
}

}  // namespace Robotics
}  // namespace Kestrova
