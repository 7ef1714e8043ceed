#pragma once

#include <string>

#include "Source/Common/ErrorInheritanceHelper.h"
#include "Source/Common/ErrorInterface.h"

namespace Kestrova {
namespace Robotics {

/// The return code of a failed TRAC-IK call (a plain int: -1 not initialised,
/// -3 no solution found). It reports nothing when wrapped.
class ErrorTracIK : public ErrorInheritanceHelper<ErrorTracIK, ErrorInterface>
{
public:
	explicit ErrorTracIK(int code);

	void handle() override;
	std::string domain() const override;
	int id() const override;
	std::string message() const override;

private:
	int m_code;
};

}  // namespace Robotics
}  // namespace Kestrova
