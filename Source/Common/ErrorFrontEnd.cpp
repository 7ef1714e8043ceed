/*
 * Owns one error through a unique pointer. The owning constructor runs handle() on the error it is
 * given; copies and copy assignment clone through cloneImpl and do not call handle() again. The
 * list queries unpack a composition, and joining wraps a fresh composition in a new front end.
 */
#include "Source/Common/ErrorFrontEnd.h"

#include <cassert>

#include "Source/Common/ErrorComposition.h"
#include "Source/Common/ErrorInterface.h"

namespace Kestrova {
namespace Robotics {

ErrorFrontEnd::ErrorFrontEnd(std::unique_ptr<ErrorInterface> error)
	: m_error(std::move(error))
{
	assert(m_error && "ErrorFrontEnd needs an error");
	// With asserts compiled out, a null error is accepted and simply not handled.
	if (m_error)
		m_error->handle();
}

ErrorFrontEnd::ErrorFrontEnd(const ErrorFrontEnd& other)
	: m_error(other.held().cloneImpl())
{}

ErrorFrontEnd::ErrorFrontEnd(ErrorFrontEnd&& other) noexcept = default;

ErrorFrontEnd& ErrorFrontEnd::operator=(const ErrorFrontEnd& other)
{
	if (this != &other)
	{
		// The clone is made before the swap, so if cloneImpl throws this object keeps its old
		// error. The old error is destroyed when the clone variable leaves scope.
		std::unique_ptr<ErrorInterface> clone(other.held().cloneImpl());
		m_error.swap(clone);
	}
	return *this;
}

ErrorFrontEnd& ErrorFrontEnd::operator=(ErrorFrontEnd&& other) noexcept
{
	if (this != &other)
		m_error = std::move(other.m_error);
	return *this;
}

ErrorFrontEnd::~ErrorFrontEnd() = default;

const ErrorInterface& ErrorFrontEnd::held() const
{
	assert(m_error && "ErrorFrontEnd used after it was moved from");
	return *m_error;
}

std::string ErrorFrontEnd::message() const
{
	return held().message();
}

int ErrorFrontEnd::id() const
{
	return held().id();
}

std::string ErrorFrontEnd::domain() const
{
	return held().domain();
}

std::vector<std::string> ErrorFrontEnd::messages() const
{
	// Only a composition has more than one entry; any other error yields a single-element list.
	if (auto* composition = dynamic_cast<const ErrorComposition*>(&held()))
		return composition->messages();
	return {held().message()};
}

std::vector<std::string> ErrorFrontEnd::domains() const
{
	if (auto* composition = dynamic_cast<const ErrorComposition*>(&held()))
		return composition->domains();
	return {held().domain()};
}

std::vector<int> ErrorFrontEnd::ids() const
{
	if (auto* composition = dynamic_cast<const ErrorComposition*>(&held()))
		return composition->ids();
	return {held().id()};
}

bool ErrorFrontEnd::operator==(const ErrorFrontEnd& other) const
{
	return *this == other.held();
}

bool ErrorFrontEnd::operator==(const ErrorInterface& other) const
{
	return held().id() == other.id() && held().domain() == other.domain();
}

ErrorFrontEnd ErrorFrontEnd::operator|(const ErrorInterface& other) const
{
	// The new front end calls handle() on the composition, whose handle() is the empty default.
	// The joined errors are therefore not reported again.
	return ErrorFrontEnd(std::make_unique<ErrorComposition>(held() | other));
}

}  // namespace Robotics
}  // namespace Kestrova
