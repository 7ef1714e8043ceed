#pragma once

namespace Kestrova {
namespace QtHelpers {

/// Makes runOnMainThread post to the Qt GUI thread (the thread of the running
/// QApplication). Call once on the GUI thread after the QApplication exists.
void installQtMainThreadDispatcher();

}  // namespace QtHelpers
}  // namespace Kestrova
