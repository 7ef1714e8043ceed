#pragma once

#include <vector>

#include "Source/Common/PathHandler.h"

namespace Kestrova {
namespace Robotics {
namespace IO {

/// The library's one list of path handlers, in registration order.
///
/// Threads: handlers are registered only while the plug-in initialises, on the
/// GUI thread, before any lookup can run; afterwards the list is only read, from
/// any thread, without a lock.
struct PathHandlerRegistry
{
	static std::vector<PathHandler> pathHandlers;
};

}  // namespace IO
}  // namespace Robotics
}  // namespace Kestrova
