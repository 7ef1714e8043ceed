#pragma once

#include <string>

#include "Host/Core/Log.h"

namespace Kestrova {
namespace Robotics {

/// Reports that an algorithm whose computation this build does not contain was run.
inline void reportUnavailable(const std::string& algorithmName)
{
	Log::log(
		Log::Error, algorithmName, algorithmName + " cannot compute: this build does not contain its implementation", "", -1);
}

}  // namespace Robotics
}  // namespace Kestrova
