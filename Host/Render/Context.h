#pragma once

#include <functional>

#include "Host/Core/NotCopyable.h"

namespace Kestrova {
namespace GL {

/// A GL context as a thread that prepares GL objects holds it while it works.
///
/// GL objects of this host do their GL work (buffers, uploads, drawing) only on
/// the GUI thread, inside a view's frame; another thread builds them and their
/// CPU-side data only. So a context made for a loader thread makes no GL context
/// current: it marks the thread's working time (ContextManager counts the live
/// ones) and is released when the thread's task ends.
class Context : public Utils::NotCopyable
{
public:
	explicit Context(std::function<void()> onRelease);
	~Context();

private:
	std::function<void()> m_onRelease;
};

}  // namespace GL
}  // namespace Kestrova
