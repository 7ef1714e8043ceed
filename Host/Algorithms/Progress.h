#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace Kestrova {

/// Receives the progress of long operations. The host's default reporter only
/// records it; the GUI shows it.
class Progress
{
public:
	virtual ~Progress() = default;
	virtual void setProgress(const std::string& task, int step, int steps) = 0;
	virtual bool wasCanceled() const { return m_canceled.load(); }
	void cancel() { m_canceled = true; }

	/// One task of a known number of steps. Held in shared pointers by posted
	/// work, so it may outlive the code that made it; the reporter must outlive it.
	class Task
	{
	public:
		Task(Progress* progress, int steps, std::string name);
		bool wasCanceled() const { return m_progress && m_progress->wasCanceled(); }
		void incrementStep(int steps = 1);
		int step() const { return m_step.load(); }

	private:
		Progress* m_progress;
		int m_steps;
		std::string m_name;
		std::atomic<int> m_step{0};
	};

private:
	std::atomic<bool> m_canceled{false};
};

}  // namespace Kestrova
