#pragma once

namespace franka {
namespace simulation {

/// Sees every call of a client's control callback, on the client's control
/// thread, right before and right after it: for benchmarks and tests that time
/// the callback or count what it allocates. Must not allocate or block itself.
class ControlCallbackObserver
{
public:
	virtual ~ControlCallbackObserver() = default;
	virtual void beforeCallback() = 0;
	virtual void afterCallback() = 0;
};

}  // namespace simulation
}  // namespace franka
