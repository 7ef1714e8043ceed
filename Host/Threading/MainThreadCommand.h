#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Kestrova {
namespace QtHelpers {

/// The caller's view of a task handed to the main thread by runOnMainThread.
/// Destroying it neither cancels nor waits for the task, so callers that only
/// post may drop it at once.
///
/// The task's wrapper runs on the main thread and marks the command finished
/// under the completion's mutex; any thread may ask.
class MainThreadCommand
{
public:
	/// A command and the wrapper to post in place of the task: the wrapper runs
	/// the task, logs an exception escaping it (level 4, category
	/// "Core.Threading.MainThread") and marks the command finished.
	struct Posting
	{
		std::unique_ptr<MainThreadCommand> command;
		std::function<void()> wrappedTask;
	};
	static Posting prepare(std::function<void()> task);

	MainThreadCommand(const MainThreadCommand&) = delete;
	MainThreadCommand& operator=(const MainThreadCommand&) = delete;

	/// True once the task has run (also when it threw).
	bool isFinished() const;

	/// Waits at most timeout for the task to finish; returns isFinished().
	/// Never call it on the main thread: the task could not run meanwhile.
	bool waitFor(std::chrono::milliseconds timeout) const;

private:
	struct Completion;

	explicit MainThreadCommand(std::shared_ptr<Completion> completion);

	std::shared_ptr<Completion> m_completion;
};

}  // namespace QtHelpers
}  // namespace Kestrova
