#pragma once

#include <cstdint>

namespace Kestrova {
namespace DateTime {

/// Milliseconds since the Unix epoch (UTC) from the clock in use.
uint64_t currentMillisecondsSinceEpochUtc();

/// A source of the current time in milliseconds since the epoch.
using ClockFunction = uint64_t (*)();

/// Replaces the clock behind currentMillisecondsSinceEpochUtc, so that code that
/// measures intervals can be driven through chosen times (including a clock that
/// steps backwards); null restores the system clock. Safe from any thread.
void setClock(ClockFunction clock);

}  // namespace DateTime
}  // namespace Kestrova
