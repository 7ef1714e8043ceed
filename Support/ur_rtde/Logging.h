#pragma once

#include <functional>
#include <string>

namespace ur_rtde {

/// Levels of this layer's messages (the host log's numbering).
enum class LogLevel : int
{
	Debug = 1,
	Info = 2,
	Warning = 3,
	Error = 4
};

using LogHandler = std::function<void(LogLevel level, const std::string& text)>;

/// Routes this layer's messages (connection events, the controller's text
/// messages, dropped packages) to the application's log. Without a handler,
/// warnings and errors go to standard error. Safe from any thread; the handler
/// is called on the thread that logs and must not log back into this layer.
void setLogHandler(LogHandler handler);
void logMessage(LogLevel level, const std::string& text);

}  // namespace ur_rtde
