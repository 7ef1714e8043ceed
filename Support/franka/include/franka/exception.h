#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <franka/log.h>

namespace franka {

/// The root of every error of this library.
struct Exception : std::runtime_error
{
	using std::runtime_error::runtime_error;
};

/// The robot cannot be reached, or the connection broke.
struct NetworkException : Exception
{
	using Exception::Exception;
};

/// The robot refused a command (for instance a setting while it moves).
struct CommandException : Exception
{
	using Exception::Exception;
};

/// A control loop ended abnormally: a reflex, a limit violation, or a stop.
struct ControlException : Exception
{
	explicit ControlException(const std::string& what, std::vector<Record> log = {})
		: Exception(what)
		, log(std::move(log))
	{}

	/// The last cycles before the failure, oldest first.
	const std::vector<Record> log;
};

/// The dynamics model could not be loaded.
struct ModelException : Exception
{
	using Exception::Exception;
};

/// Real-time scheduling was required but is not available.
struct RealtimeException : Exception
{
	using Exception::Exception;
};

/// An operation that is not allowed now, such as reading while a control loop runs.
struct InvalidOperationException : Exception
{
	using Exception::Exception;
};

}  // namespace franka
