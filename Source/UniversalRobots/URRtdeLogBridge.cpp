/*
 * Installs, once per process, a handler that forwards each RTDE message to the host log.
 */
#include "Source/UniversalRobots/URRtdeLogBridge.h"

#include <mutex>

#include "Host/Core/Log.h"
#include "Support/ur_rtde/Logging.h"

namespace Kestrova {
namespace Robotics {

void installURRtdeLogBridge()
{
	static std::once_flag installed;
	// Concurrent first calls wait for the one install; later calls do nothing.
	std::call_once(installed, [] {
		// The RTDE level's numeric value is used unchanged as the host log level.
		ur_rtde::setLogHandler(
			[](ur_rtde::LogLevel level, const std::string& text) { Log::log(static_cast<int>(level), "ur_rtde", text); });
	});
}

}  // namespace Robotics
}  // namespace Kestrova
