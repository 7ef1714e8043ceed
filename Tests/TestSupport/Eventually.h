#pragma once

#include <chrono>
#include <thread>

namespace Kestrova {
namespace Testing {

/// Whether `condition` holds within `timeout`: it is asked at once and then
/// every `pause` until it holds or the time is up. For waiting on what other
/// threads do; the timeout bounds a test on a loaded machine and says nothing
/// about how fast the work must be.
template <typename Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5),
	std::chrono::milliseconds pause = std::chrono::milliseconds(1))
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (!condition())
	{
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(pause);
	}
	return true;
}

}  // namespace Testing
}  // namespace Kestrova
