#pragma once

#include <atomic>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Whether a solve is running and whether another thread asked it to stop.
///
/// Threads: begin and end are called by the thread that starts a solve (the
/// caller of solveAsync announces the run before its thread exists, so that a
/// stop asked right after solveAsync is not lost); requestStop by any thread;
/// isStopRequested by the solving thread. The one atomic word guards it all: a
/// stop asked while no solve runs changes nothing, so it cannot leak into the
/// next solve.
class OptimizerRunState
{
public:
	/// Marks a run as started; a run announced already keeps its state (and a
	/// stop that was asked for it).
	void begin();
	/// Marks the run as over and forgets a pending stop.
	void end();
	/// Asks the running solve to stop; false when no solve runs.
	bool requestStop();
	bool isStopRequested() const;

private:
	enum State : int
	{
		Idle,
		Running,
		StopRequested
	};

	std::atomic<int> state{Idle};
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
