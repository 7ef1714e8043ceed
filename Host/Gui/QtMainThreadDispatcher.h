#pragma once

namespace Kestrova {
namespace QtHelpers {

/// Makes runOnMainThread hand its tasks to the Qt GUI thread (the thread of the
/// running QApplication), which runs them in posting order whenever it processes
/// its events. Posting threads never call into Qt: they queue the task and wake
/// the GUI thread's event loop through a file descriptor. Call on the GUI thread
/// after the QApplication exists; calling it again installs the dispatcher again.
void installQtMainThreadDispatcher();

}  // namespace QtHelpers
}  // namespace Kestrova
