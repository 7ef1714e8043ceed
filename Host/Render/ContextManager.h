#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Host/Render/Context.h"

class QOpenGLContext;
class QOpenGLContextGroup;

namespace Kestrova {
namespace GL {

/// The process-wide keeper of GL contexts and of GL resources whose owner may
/// die on any thread.
///
/// Each share group of GL contexts (all views of the application share one, see
/// Qt::AA_ShareOpenGLContexts) gets an id that is never reused, so that an object
/// that keeps buffers per context can tell a live group from a dead one. Buffers
/// released on any thread are deleted at the next frame of a view of their group;
/// buffers of a group that no longer exists are forgotten (their context freed them).
///
/// Threads: createContext, releaseBuffer and liveContexts on any thread;
/// beginFrame on the GUI thread with the view's context current. One mutex guards
/// the group table and the pending buffers.
class ContextManager
{
public:
	static ContextManager& get();

	/// A context for a thread that prepares GL objects (see Context); the caller
	/// keeps it while its task runs.
	std::unique_ptr<Context> createContext();
	/// Contexts made by createContext and not yet released.
	int liveContexts() const { return m_liveContexts.load(); }

	/// Called by a view at the start of each frame: returns the id of the current
	/// context's share group (registering it on first sight) and deletes the
	/// buffers released for that group since its last frame.
	uint64_t beginFrame(QOpenGLContext* context);

	/// Hands a buffer of the given group back for deletion. Any thread.
	void releaseBuffer(uint64_t contextId, unsigned int buffer);
	/// Whether the group is still alive (any thread).
	bool isAlive(uint64_t contextId) const;

private:
	ContextManager() = default;
	void onGroupDestroyed(QOpenGLContextGroup* group);

	std::atomic<int> m_liveContexts{0};
	mutable std::mutex m_mutex;
	uint64_t m_nextId = 1;
	std::map<QOpenGLContextGroup*, uint64_t> m_groups;
	std::map<uint64_t, std::vector<unsigned int>> m_pendingBuffers;  // key: live group id
};

}  // namespace GL
}  // namespace Kestrova
