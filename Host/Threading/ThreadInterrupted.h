#pragma once

namespace Kestrova {
namespace Threading {

/// Thrown inside a StoppableThread body to leave it early once a stop was
/// requested (see StoppableThread::throwIfStopRequested). The thread wrapper
/// logs it at debug level only, since it is the normal way out of a stopped body.
///
/// It deliberately does not derive from std::exception: bodies that catch
/// std::exception (or std::runtime_error) around their work must not swallow a
/// stop request by accident.
class ThreadInterrupted
{};

}  // namespace Threading
}  // namespace Kestrova
