/*
 * Reads the current time from a clock that can be replaced. An atomic function pointer holds the
 * replacement, and null means the system clock.
 */
#include "Host/Core/DateTime.h"

#include <atomic>
#include <chrono>

namespace Kestrova {
namespace DateTime {
namespace {

std::atomic<ClockFunction> clockInUse{nullptr};

uint64_t systemMilliseconds()
{
	using namespace std::chrono;
	return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

uint64_t currentMillisecondsSinceEpochUtc()
{
	const ClockFunction clock = clockInUse.load(std::memory_order_acquire);
	// The acquire load pairs with setClock's release store.
	return clock ? clock() : systemMilliseconds();
}

void setClock(ClockFunction clock)
{
	clockInUse.store(clock, std::memory_order_release);
}

}  // namespace DateTime
}  // namespace Kestrova
