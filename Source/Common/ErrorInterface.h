#pragma once

#include <type_traits>

#include <memory>
#include <string>

#include "Host/Core/Expected.h"
#include "Source/Common/ErrorFrontEnd.h"

namespace Kestrova {
namespace Robotics {

class ErrorComposition;

/// Root of every error that a computation of the plug-in can report. Errors are
/// immutable values; they travel inside Utils::Expected results wrapped in an
/// ErrorFrontEnd, which runs handle() once when it first takes an error.
class ErrorInterface
{
public:
	virtual ~ErrorInterface() = default;

	/// Reports the error when it is first wrapped into an ErrorFrontEnd.
	virtual void handle();
	/// The error family.
	virtual std::string domain() const = 0;
	/// The code within the family.
	virtual int id() const = 0;
	virtual std::string message() const = 0;
	/// A flat composition of this error followed by other (or by other's elements
	/// when other is itself a composition).
	virtual ErrorComposition operator|(const ErrorInterface& other) const;
	/// A new heap copy of the most-derived object, owned by the caller.
	virtual ErrorInterface* cloneImpl() const = 0;

	/// Lets a function whose result is Utils::Expected<T, ErrorFrontEnd> return an
	/// error object directly; the clone that goes into the result is handled once.
	template <typename T>
	operator Utils::Expected<T, ErrorFrontEnd>() const&
	{
		return Utils::makeUnexpected(ErrorFrontEnd(std::unique_ptr<ErrorInterface>(cloneImpl())));
	}

protected:
	ErrorInterface() = default;
	ErrorInterface(const ErrorInterface&) = default;
	ErrorInterface& operator=(const ErrorInterface&) = default;
};

}  // namespace Robotics

namespace Utils {
template <typename U>
struct IsErrorObject<U, std::enable_if_t<std::is_base_of_v<Robotics::ErrorInterface, U>>> : std::true_type
{};
}  // namespace Utils

}  // namespace Kestrova
