/*
 * Keeps the run state in one atomic int that moves Idle, then Running, then StopRequested, then
 * back to Idle. Each transition is one atomic operation, so threads need no lock.
 */
#include "Source/MotionPlanning/Optimization/OptimizerRunState.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

void OptimizerRunState::begin()
{
	int expected = Idle;
	// Changes nothing unless the state is Idle, so a StopRequested set before the solving thread
	// starts survives.
	state.compare_exchange_strong(expected, Running);
}

void OptimizerRunState::end()
{
	state.store(Idle);
}

bool OptimizerRunState::requestStop()
{
	int expected = Running;
	if (state.compare_exchange_strong(expected, StopRequested))
	{
		return true;
	}
	// The failed exchange loaded the current state: the result is true if a stop is already
	// pending and false when Idle.
	return expected == StopRequested;
}

bool OptimizerRunState::isStopRequested() const
{
	return state.load() == StopRequested;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
