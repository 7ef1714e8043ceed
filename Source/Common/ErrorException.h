#pragma once

#include <exception>
#include <string>

#include "Source/Common/ErrorInheritanceHelper.h"
#include "Source/Common/ErrorInterface.h"

namespace Kestrova {
namespace Robotics {

/// An exception caught where it arose, carried as an error. Clones share the
/// exception object and only rethrow it to read its text.
class ErrorException : public ErrorInheritanceHelper<ErrorException, ErrorInterface>
{
public:
	/// Precondition: exception is not null (as from std::current_exception() in a handler).
	explicit ErrorException(std::exception_ptr exception);

	std::string domain() const override;
	int id() const override;
	std::string message() const override;

private:
	std::exception_ptr m_exception;
};

}  // namespace Robotics
}  // namespace Kestrova
