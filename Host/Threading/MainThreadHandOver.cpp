#include "Host/Threading/MainThreadHandOver.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "Host/Threading/RunOnMainThread.h"

namespace Kestrova {
namespace Threading {

struct HandOverState
{
	std::mutex mutex;
	std::condition_variable taskEnded;
	bool open = true;
	/// Tasks between their admission and their end, on any thread.
	std::size_t running = 0;
};

namespace {

/// One admitted task on the stack of the thread running it. The frames of a
/// thread form a list (tasks nest when one runs another guarded call), so
/// close() can tell its own thread's tasks, which it must not wait for.
struct RunningFrame
{
	const HandOverState* state;
	const RunningFrame* outer;
};

thread_local const RunningFrame* innermostFrame = nullptr;

std::size_t framesOnThisThread(const HandOverState* state)
{
	std::size_t count = 0;
	for (const RunningFrame* frame = innermostFrame; frame; frame = frame->outer)
		count += frame->state == state ? 1 : 0;
	return count;
}

/// Admits a task if the hand-over is open and marks it running until the end of
/// the scope, also when the task throws.
class Admission
{
public:
	explicit Admission(HandOverState& state)
		: m_state(state)
		, m_frame{&state, innermostFrame}
	{
		std::lock_guard<std::mutex> lock(m_state.mutex);
		m_admitted = m_state.open;
		if (!m_admitted)
			return;
		++m_state.running;
		innermostFrame = &m_frame;
	}

	~Admission()
	{
		if (!m_admitted)
			return;
		innermostFrame = m_frame.outer;
		{
			std::lock_guard<std::mutex> lock(m_state.mutex);
			--m_state.running;
		}
		m_state.taskEnded.notify_all();
	}

	Admission(const Admission&) = delete;
	Admission& operator=(const Admission&) = delete;

	explicit operator bool() const { return m_admitted; }

private:
	HandOverState& m_state;
	RunningFrame m_frame;
	bool m_admitted = false;
};

}  // namespace

MainThreadHandOver::Handle::Handle(std::shared_ptr<HandOverState> state)
	: m_state(std::move(state))
{}

void MainThreadHandOver::Handle::post(std::function<void()> task) const
{
	QtHelpers::runOnMainThread([state = m_state, task = std::move(task)] {
		if (const Admission admission{*state})
			task();
	});
}

bool MainThreadHandOver::Handle::runIfOpen(const std::function<void()>& task) const
{
	const Admission admission{*m_state};
	if (admission)
		task();
	return static_cast<bool>(admission);
}

MainThreadHandOver::MainThreadHandOver()
	: m_state(std::make_shared<HandOverState>())
{}

MainThreadHandOver::~MainThreadHandOver()
{
	close();
}

void MainThreadHandOver::close()
{
	std::unique_lock<std::mutex> lock(m_state->mutex);
	m_state->open = false;
	// This thread's own tasks are further up its stack: they end after close() returns.
	const std::size_t ownTasks = framesOnThisThread(m_state.get());
	m_state->taskEnded.wait(lock, [&] { return m_state->running <= ownTasks; });
}

}  // namespace Threading
}  // namespace Kestrova
