#pragma once

#include <string>

#include "Source/Common/ErrorInheritanceHelper.h"
#include "Source/Common/ErrorInterface.h"

namespace Kestrova {
namespace Robotics {

/// A plain text error, with the source location that raised it kept for
/// diagnostics (it appears in no accessor).
class SimpleErrorMessage : public ErrorInheritanceHelper<SimpleErrorMessage, ErrorInterface>
{
public:
	SimpleErrorMessage(std::string message, std::string file, int line);

	std::string domain() const override;
	int id() const override;
	std::string message() const override;

	const std::string& file() const { return m_file; }
	int line() const { return m_line; }

private:
	std::string m_message;
	std::string m_file;
	int m_line;
};

}  // namespace Robotics
}  // namespace Kestrova
