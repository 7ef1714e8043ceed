#pragma once

#include <functional>
#include <memory>

#include "Host/Threading/MainThreadCommand.h"

namespace Kestrova {
namespace QtHelpers {

/// Hands one task to the main thread, to be run there later.
using MainThreadDispatcher = std::function<void(std::function<void()>)>;

/// Queues task for the main thread and returns at once; it never runs the task
/// inline, also not when called on the main thread. Tasks posted from any
/// threads run one at a time on the main thread in posting order. The returned
/// command may be dropped at once without cancelling the task.
///
/// The task goes to the installed dispatcher (the GUI library installs one that
/// posts to the Qt GUI thread), or else to Threading::MainThreadQueue::instance(),
/// which the application loop drains. flags is reserved; callers pass 0.
std::unique_ptr<MainThreadCommand> runOnMainThread(std::function<void()>&& task, int flags = 0);

/// Installs the dispatcher used by runOnMainThread from now on; an empty one
/// restores the host's MainThreadQueue. Install it before threads start posting:
/// tasks already in the queue stay there until the queue is drained. Any thread.
void setMainThreadDispatcher(MainThreadDispatcher dispatcher);

}  // namespace QtHelpers
}  // namespace Kestrova
