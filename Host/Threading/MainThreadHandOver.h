#pragma once

#include <functional>
#include <memory>

#include "Host/Core/NotCopyable.h"

namespace Kestrova {
namespace Threading {

/// What a hand-over and its handles share (defined with the hand-over).
struct HandOverState;

/// Work an object hands to the main thread, or lets another thread run on it at
/// once, that must never reach the object once it is being destroyed. The owner
/// keeps one as a member and calls close() first in its destructor: from then on
/// no task starts any more (tasks still queued for the main thread are dropped
/// when their turn comes), and close() waits for the tasks already running on
/// other threads, so no task ever runs on a half-destroyed owner. Callbacks that
/// may outlive the owner keep a Handle instead of a pointer to it.
///
/// Threads: post, runIfOpen and close may be called from any thread; tasks posted
/// run on the main thread (QtHelpers::runOnMainThread). The state's mutex orders
/// every task that starts before close() and every task refused after it, so a
/// thread checker sees the hand-over too; it is held only to count running tasks,
/// never while a task runs. A task may post, run guarded calls or close the
/// hand-over (also by destroying its owner): close() does not wait for the tasks
/// of its own thread, which cannot finish before it returns. A task that another
/// thread's close() waits for must therefore not wait for that thread itself.
class MainThreadHandOver : public Utils::NotCopyable
{
public:
	/// A copyable way into the hand-over for callbacks that may outlive its owner;
	/// it keeps the hand-over's state, never the owner, alive.
	class Handle
	{
	public:
		/// Queues task for the main thread and returns at once; the task runs there
		/// unless the hand-over was closed before its turn.
		void post(std::function<void()> task) const;

		/// Runs task now, on the calling thread, unless the hand-over is closed;
		/// returns whether it ran. An exception escaping the task reaches the caller.
		bool runIfOpen(const std::function<void()>& task) const;

	private:
		friend class MainThreadHandOver;
		explicit Handle(std::shared_ptr<HandOverState> state);

		std::shared_ptr<HandOverState> m_state;
	};

	MainThreadHandOver();
	/// Closes, for owners that need nothing else torn down first.
	~MainThreadHandOver();

	void post(std::function<void()> task) const { handle().post(std::move(task)); }
	bool runIfOpen(const std::function<void()>& task) const { return handle().runIfOpen(task); }
	Handle handle() const { return Handle(m_state); }

	/// Lets no task start any more and waits for those running on other threads.
	/// Calling it again does nothing more.
	void close();

private:
	std::shared_ptr<HandOverState> m_state;
};

}  // namespace Threading
}  // namespace Kestrova
