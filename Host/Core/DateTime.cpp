#include "Host/Core/DateTime.h"

#include <chrono>

namespace Kestrova {
namespace DateTime {

uint64_t currentMillisecondsSinceEpochUtc()
{
	using namespace std::chrono;
	return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace DateTime
}  // namespace Kestrova
