#pragma once

namespace ruckig {

/// Outcome of one update. Negative values are errors; the output then holds the
/// current state (or stays as it was when that state is not finite).
enum Result : int
{
	Working = 0,
	Finished = 1,
	Error = -1,
	/// A value is not finite, a limit is not positive, or a target lies beyond its limit.
	ErrorInvalidInput = -100,
	/// No profile of one axis reached its target (the solution failed its check).
	ErrorExecutionTimeCalculation = -110,
	/// The axes found no common duration.
	ErrorSynchronizationCalculation = -111,
};

}  // namespace ruckig
