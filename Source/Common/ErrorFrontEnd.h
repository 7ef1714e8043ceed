#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Kestrova {
namespace Robotics {

class ErrorInterface;

/// The error side of every Utils::Expected of the plug-in: owns one error and
/// gives it value semantics. Taking a new error through the owning constructor
/// runs its handle() once; copies clone the error silently, so a result can be
/// copied, moved and joined without reporting the failure again.
///
/// A moved-from front end holds no error and may only be destroyed or assigned.
class ErrorFrontEnd
{
public:
	explicit ErrorFrontEnd(std::unique_ptr<ErrorInterface> error);
	ErrorFrontEnd(const ErrorFrontEnd& other);
	ErrorFrontEnd(ErrorFrontEnd&& other) noexcept;
	ErrorFrontEnd& operator=(const ErrorFrontEnd& other);
	ErrorFrontEnd& operator=(ErrorFrontEnd&& other) noexcept;
	~ErrorFrontEnd();

	/// Those of the held error; for a composition, those of its last error.
	std::string message() const;
	int id() const;
	std::string domain() const;

	/// One entry per composed error, in order; a single entry for any other error.
	std::vector<std::string> messages() const;
	std::vector<std::string> domains() const;
	std::vector<int> ids() const;

	/// Equal ids and equal domains; messages are not compared.
	bool operator==(const ErrorFrontEnd& other) const;
	bool operator==(const ErrorInterface& other) const;
	bool operator!=(const ErrorFrontEnd& other) const { return !(*this == other); }
	bool operator!=(const ErrorInterface& other) const { return !(*this == other); }

	/// A new front end owning the composition of the held error and other.
	ErrorFrontEnd operator|(const ErrorInterface& other) const;

	/// The held error (null only after a move).
	const ErrorInterface* error() const { return m_error.get(); }

private:
	const ErrorInterface& held() const;

	std::unique_ptr<ErrorInterface> m_error;
};

}  // namespace Robotics
}  // namespace Kestrova
