#pragma once

// What the files implementing RobotGoalSubcontroller share; included by them alone.

#include <atomic>
#include <memory>
#include <mutex>

#include "Host/Signals/SignalConnection.h"
#include "Source/ControlPanels/RobotGoalSubcontroller.h"

namespace Kestrova {
namespace Robotics {

namespace GoalPanel {

inline const char* const logCategory = "RobotGoalSubcontroller";

}  // namespace GoalPanel

/// Lets solver callbacks, stream callbacks and posted tasks reach the panel only
/// while it exists: the destructor clears the pointer under the mutex. Recursive,
/// because a callback holding it may lead (on the GUI thread) to another one.
struct RobotGoalSubcontroller::Guard
{
	std::recursive_mutex mutex;
	RobotGoalSubcontroller* panel = nullptr;
	/// The panel's connection to the stream's output during a motion.
	std::shared_ptr<SignalConnection> streamConnection;
	/// Whether a refresh for a new current state is queued and not yet run.
	std::atomic<bool> currentRefreshQueued{false};
	/// A drag of the manipulator asks for a pose at every mouse move: while one
	/// lasts, a pose out of reach is reported once. Set on the GUI thread, read
	/// by the solver's callbacks.
	std::atomic<bool> dragging{false};
	std::atomic<bool> unreachableReported{false};
};

}  // namespace Robotics
}  // namespace Kestrova
