#pragma once

#include <string>

#include <franka/control_types.h>

namespace franka {
namespace detail {

/// Where the answers to the real-time questions of a control loop come from:
/// this computer, or a fixed answer that a simulated controller gives its
/// clients (so that tests cover every case on any machine).
enum class RealtimeSource
{
	/// The calling thread gets the highest SCHED_FIFO priority, and the kernel
	/// is asked (/sys/kernel/realtime).
	Host,
	/// Both granted; the thread's scheduling is left alone.
	Granted,
	/// The kernel has no real-time support.
	KernelWithoutRealtime,
	/// The thread may not run with real-time priority.
	PriorityRefused
};

/// The real-time demand of one control loop, for its duration: tries the
/// highest SCHED_FIFO priority for the calling thread and checks the kernel's
/// real-time support. With kEnforce a failure of either throws
/// RealtimeException, saying why and before anything is sent; with kIgnore the
/// loop goes on without. A priority it changed is restored by the destructor.
///
/// Used on the control loop's own thread.
class ControlLoopScheduling
{
public:
	ControlLoopScheduling(RealtimeConfig config, RealtimeSource source);
	~ControlLoopScheduling();
	ControlLoopScheduling(const ControlLoopScheduling&) = delete;
	ControlLoopScheduling& operator=(const ControlLoopScheduling&) = delete;

	/// Whether the loop runs with real-time scheduling.
	bool realtime() const { return m_realtime; }

	/// Whether the kernel's flag file reads 1; the reason when not.
	static bool kernelHasRealtimeSupport(std::string& reason, const char* flagFile = "/sys/kernel/realtime");

private:
	/// Gives the calling thread the highest SCHED_FIFO priority; the reason when not.
	bool raisePriority(std::string& reason);
	void restorePriority();

	bool m_realtime = false;
	bool m_priorityChanged = false;
	int m_previousPolicy = 0;
	int m_previousPriority = 0;
};

}  // namespace detail
}  // namespace franka
