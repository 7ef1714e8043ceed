#pragma once

#include <chrono>
#include <thread>

#include <QCoreApplication>

namespace Kestrova {
namespace Testing {

/// Processes this thread's Qt events (work posted to the GUI thread among them)
/// in short slices until `condition` holds or `timeout` is up; the condition's
/// last answer. Events are processed before the first check, so work already
/// posted runs even when the condition holds at once. The timeout bounds a test
/// on a loaded machine and says nothing about how fast the work must be.
template <typename Condition>
bool processEventsUntil(Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (true)
	{
		QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
		if (condition())
			return true;
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

}  // namespace Testing
}  // namespace Kestrova
