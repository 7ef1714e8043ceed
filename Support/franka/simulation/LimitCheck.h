#pragma once

#include <cmath>

namespace franka {
namespace simulation {

/// Whether a commanded value breaks its limit. Values measured by differencing
/// positions carry numerical noise, so a limit is broken only beyond a small
/// relative tolerance; a value that is not a number always breaks it.
inline bool exceedsLimit(double value, double limit)
{
	constexpr double relativeTolerance = 1e-3;
	return !(std::abs(value) <= limit * (1.0 + relativeTolerance) + 1e-9);
}

}  // namespace simulation
}  // namespace franka
