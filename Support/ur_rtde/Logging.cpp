/*
 * Keeps one process-wide handler behind a mutex; logMessage copies the shared pointer under the
 * lock and calls it outside, so setLogHandler can swap handlers during a call.
 */
#include "Support/ur_rtde/Logging.h"

#include <iostream>
#include <memory>
#include <mutex>

namespace ur_rtde {

namespace {

std::mutex handlerMutex;
std::shared_ptr<const LogHandler> currentHandler;

}  // namespace

void setLogHandler(LogHandler handler)
{
	// An empty function becomes null, so logMessage falls back to standard error.
	auto shared = handler ? std::make_shared<const LogHandler>(std::move(handler)) : nullptr;
	std::lock_guard<std::mutex> lock(handlerMutex);
	currentHandler = std::move(shared);
}

void logMessage(LogLevel level, const std::string& text)
{
	std::shared_ptr<const LogHandler> handler;
	{
		std::lock_guard<std::mutex> lock(handlerMutex);
		handler = currentHandler;
	}
	if (handler)
		(*handler)(level, text);
	else if (level >= LogLevel::Warning)
		std::cerr << "ur_rtde: " << text << std::endl;
}

}  // namespace ur_rtde
