#pragma once

#include "Host/Core/DateTime.h"

namespace Kestrova {
namespace Testing {

/// Puts a test's clock behind DateTime while it lives and gives the system
/// clock back when it goes, also when a failed assertion ends the test early,
/// so that a fake time never reaches the tests that run after it.
class ScopedClock
{
public:
	explicit ScopedClock(DateTime::ClockFunction clock) { DateTime::setClock(clock); }
	~ScopedClock() { DateTime::setClock(nullptr); }
	ScopedClock(const ScopedClock&) = delete;
	ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace Testing
}  // namespace Kestrova
