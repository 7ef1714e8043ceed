#pragma once

#include <string>

#include "Source/Common/ErrorInheritanceHelper.h"
#include "Source/Common/ErrorInterface.h"

namespace Kestrova {
namespace Robotics {

/// The return code of a failed orocos KDL solver call. Wrapping it into an
/// ErrorFrontEnd logs its text once at error level (code 0 logs nothing), so a
/// solver failure is logged once however often its result is copied. Logging
/// happens on whichever thread wraps the error.
class ErrorKDL : public ErrorInheritanceHelper<ErrorKDL, ErrorInterface>
{
public:
	explicit ErrorKDL(int code);

	void handle() override;
	std::string domain() const override;
	int id() const override;
	std::string message() const override;

private:
	int m_code;
};

}  // namespace Robotics
}  // namespace Kestrova
