#pragma once

#include <string>

namespace Kestrova {
namespace Log {

/// Remembers the warnings and errors that the constructing thread writes to the
/// log while the object exists (they are written as usual too), so that code
/// running a step can tell why the step failed. Objects on one thread nest: the
/// innermost one sees the lines while it exists. Lines are remembered whatever
/// the global level. Lives on one thread.
class ThreadProblems
{
public:
	ThreadProblems();
	~ThreadProblems();
	ThreadProblems(const ThreadProblems&) = delete;
	ThreadProblems& operator=(const ThreadProblems&) = delete;

	/// The text of the last error, else of the last warning; empty when there was neither.
	std::string latest() const;

	/// Called by the log for every line of level Warning or above that this thread writes.
	void record(int level, const std::string& text);

private:
	ThreadProblems* m_outer;
	std::string m_lastError;
	std::string m_lastWarning;
};

}  // namespace Log
}  // namespace Kestrova
