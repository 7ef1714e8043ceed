#pragma once

#include <atomic>

#include "Tests/Source/Runtime/InertRobotStream.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A robot stream that only goes through the host life cycle; counts how many exist.
class FakeRobotStream : public InertRobotStream
{
public:
	explicit FakeRobotStream(std::string type = "Fake")
		: InertRobotStream(std::move(type), RobotStreamType::Simulated, "Fake Robot")
	{
		++alive;
	}
	// Closed here, in the most derived destructor: the worker may still be about to
	// call doWork through the vtable that the base destructors go on to replace.
	~FakeRobotStream() override
	{
		close();
		--alive;
	}

	static inline std::atomic<int> alive{0};
};

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
