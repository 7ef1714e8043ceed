#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Host/Core/NotCopyable.h"
#include "Source/Common/ErrorInheritanceHelper.h"
#include "Source/Common/ErrorInterface.h"

namespace Kestrova {
namespace Robotics {

/// Several errors joined in order. The list is flat and never empty; the
/// composition answers domain, id and message of its last error. Joining makes
/// a new composition and never handles an error again (handle() stays the default).
class ErrorComposition : public ErrorInheritanceHelper<ErrorComposition, ErrorInterface>, public Utils::NotCopyable
{
public:
	/// A composition holding a clone of the error.
	explicit ErrorComposition(const ErrorInterface& error);
	/// Deep copy: every composed error is cloned.
	ErrorComposition(const ErrorComposition& other);

	std::string domain() const override;
	int id() const override;
	std::string message() const override;
	ErrorComposition operator|(const ErrorInterface& other) const override;

	std::vector<std::string> messages() const;
	std::vector<std::string> domains() const;
	std::vector<int> ids() const;

private:
	const ErrorInterface& last() const { return *m_errors.back(); }

	std::vector<std::unique_ptr<ErrorInterface>> m_errors;
};

}  // namespace Robotics
}  // namespace Kestrova
