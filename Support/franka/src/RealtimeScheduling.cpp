/*
 * Decides, once per control loop, whether it runs with real-time scheduling. The constructor takes
 * its answers either from the host, by raising the thread to the top SCHED_FIFO priority and
 * reading the kernel's flag file, or from a fixed RealtimeSource. Under kEnforce it throws
 * RealtimeException when either answer is no. Only a priority that raisePriority actually changed
 * is put back, by restorePriority, either before that throw or in the destructor; clearing
 * m_priorityChanged makes a second call do nothing.
 */
#include "Support/franka/src/RealtimeScheduling.h"

#include <pthread.h>
#include <sched.h>

#include <cstring>
#include <fstream>

#include <franka/exception.h>

namespace franka {
namespace detail {

namespace {

const char* const noRealtimeKernel = "Running kernel does not have realtime capabilities.";
const char* const noRealtimePriority = "Unable to set realtime scheduling: Operation not permitted";

}  // namespace

ControlLoopScheduling::ControlLoopScheduling(RealtimeConfig config, RealtimeSource source)
{
	std::string priorityReason;
	std::string kernelReason;
	bool priority = true;
	bool kernel = true;
	switch (source)
	{
		case RealtimeSource::Host:
			priority = raisePriority(priorityReason);
			kernel = kernelHasRealtimeSupport(kernelReason);
			break;
		case RealtimeSource::Granted: break;
		case RealtimeSource::KernelWithoutRealtime:
			kernel = false;
			kernelReason = noRealtimeKernel;
			break;
		case RealtimeSource::PriorityRefused:
			priority = false;
			priorityReason = noRealtimePriority;
			break;
	}
	m_realtime = priority && kernel;
	if (m_realtime || config == RealtimeConfig::kIgnore)
		return;
	// The message names what failed: the priority reason when only the priority failed, otherwise
	// the kernel reason, with the priority reason appended when both failed.
	std::string reason = kernel ? priorityReason : kernelReason;
	if (!kernel && !priority)
		reason += " " + priorityReason;
	// The destructor does not run for a constructor that throws.
	restorePriority();
	throw RealtimeException("libfranka: " + reason);
}

ControlLoopScheduling::~ControlLoopScheduling()
{
	restorePriority();
}

void ControlLoopScheduling::restorePriority()
{
	if (!m_priorityChanged)
		return;
	sched_param parameters{};
	parameters.sched_priority = m_previousPriority;
	pthread_setschedparam(pthread_self(), m_previousPolicy, &parameters);
	m_priorityChanged = false;
}

bool ControlLoopScheduling::raisePriority(std::string& reason)
{
	sched_param previous{};
	// The old policy and priority are saved before any change so restorePriority can put them
	// back; if they cannot be read, nothing is changed.
	if (pthread_getschedparam(pthread_self(), &m_previousPolicy, &previous) != 0)
	{
		reason = noRealtimePriority;
		return false;
	}
	m_previousPriority = previous.sched_priority;
	sched_param parameters{};
	parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
	const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
	if (error != 0)
	{
		reason = std::string("Unable to set realtime scheduling: ") + std::strerror(error);
		return false;
	}
	m_priorityChanged = true;
	return true;
}

bool ControlLoopScheduling::kernelHasRealtimeSupport(std::string& reason, const char* flagFile)
{
	std::ifstream file(flagFile);
	int flag = 0;
	// A missing or unreadable file, or any value other than 1, counts as no real-time support.
	if (file >> flag && flag == 1)
		return true;
	reason = noRealtimeKernel;
	return false;
}

}  // namespace detail
}  // namespace franka
