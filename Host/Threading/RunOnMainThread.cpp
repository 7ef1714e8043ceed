#include "Host/Threading/RunOnMainThread.h"

#include <mutex>

#include "Host/Threading/MainThreadQueue.h"

namespace Kestrova {
namespace QtHelpers {

namespace {

// The dispatcher is replaced under the mutex and called outside it through a
// copy of the pointer, so a dispatcher may itself post without deadlocking.
std::mutex dispatcherMutex;
std::shared_ptr<const MainThreadDispatcher> installedDispatcher;

std::shared_ptr<const MainThreadDispatcher> currentDispatcher()
{
	std::lock_guard<std::mutex> lock(dispatcherMutex);
	return installedDispatcher;
}

}  // namespace

std::unique_ptr<MainThreadCommand> runOnMainThread(std::function<void()>&& task, int /*flags*/)
{
	auto posting = MainThreadCommand::prepare(std::move(task));
	if (auto dispatcher = currentDispatcher())
		(*dispatcher)(std::move(posting.wrappedTask));
	else
		Threading::MainThreadQueue::instance().post(std::move(posting.wrappedTask));
	return std::move(posting.command);
}

void setMainThreadDispatcher(MainThreadDispatcher dispatcher)
{
	std::shared_ptr<const MainThreadDispatcher> replacement;
	if (dispatcher)
		replacement = std::make_shared<const MainThreadDispatcher>(std::move(dispatcher));
	std::lock_guard<std::mutex> lock(dispatcherMutex);
	installedDispatcher = std::move(replacement);
}

}  // namespace QtHelpers
}  // namespace Kestrova
