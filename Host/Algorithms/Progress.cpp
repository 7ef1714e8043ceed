/*
 * Reports a task's steps to an optional reporter: zero at construction, then each new count.
 */
#include "Host/Algorithms/Progress.h"

namespace Kestrova {

Progress::Task::Task(Progress* progress, int steps, std::string name)
	: m_progress(progress)
	, m_steps(steps)
	, m_name(std::move(name))
{
	if (m_progress)
		m_progress->setProgress(m_name, 0, m_steps);
}

void Progress::Task::incrementStep(int steps)
{
	// The atomic add yields the new count, so concurrent increments report distinct values.
	int now = m_step += steps;
	if (m_progress)
		m_progress->setProgress(m_name, now, m_steps);
}

}  // namespace Kestrova
