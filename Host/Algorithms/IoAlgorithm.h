#pragma once

#include <string>
#include <vector>

#include "Host/Algorithms/Algorithm.h"

namespace Kestrova {

/// An algorithm that reads data from, or writes it to, a location (a file, a
/// device). It can take defaults from the global settings when it is made.
class IoAlgorithm : public Algorithm
{
public:
	enum class IoMode
	{
		Read,
		Write
	};

	virtual void configureFromGlobalSettings() {}
	virtual IoMode ioMode() const { return IoMode::Read; }
	virtual std::vector<std::string> supportedFileExtensions() const { return {}; }
	virtual std::string suggestedSaveFileName() const { return {}; }
	virtual bool canLoad(const std::string& /*location*/) const { return false; }
	virtual bool fail() const { return status() == Error; }
	virtual std::vector<std::string> supportedLocations() const { return {}; }
	virtual void setLocation(const std::string& location) { m_location = location; }
	virtual std::string location() const { return m_location; }

private:
	std::string m_location;
};

}  // namespace Kestrova
