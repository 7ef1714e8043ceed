/*
 * Holds one race's shared state: an atomic stop flag, an attempt counter that replaces the
 * deadline when a budget is set, and the best offered solution under a mutex. Engines call
 * beginAttempt() before each start, offer() for each solution and isOver() in their loops.
 */
#include "Support/TRAC_IK/SolveRace.h"

namespace TRAC_IK {

SolveRace::SolveRace(bool ranksSolutions, Clock::time_point deadline, int attempts)
	: m_ranksSolutions(ranksSolutions)
	, m_deadline(attempts > 0 ? Clock::time_point::max() : deadline)
	, m_countsAttempts(attempts > 0)
	, m_attemptsLeft(attempts)
{}

bool SolveRace::isOver() const
{
	return m_stopped.load(std::memory_order_relaxed) || (!m_countsAttempts && Clock::now() >= m_deadline);
}

bool SolveRace::beginAttempt()
{
	if (isOver())
		return false;
	if (!m_countsAttempts)
		return true;
	// fetch_sub returns the count before decrementing: with attempts = 3 the first three calls see
	// 3, 2 and 1 and succeed, and the fourth sees 0 and fails.
	if (m_attemptsLeft.fetch_sub(1, std::memory_order_relaxed) > 0)
		return true;
	// The last attempt's engine has started it; the others stop at their next check.
	return false;
}

void SolveRace::stop()
{
	m_stopped.store(true, std::memory_order_relaxed);
}

void SolveRace::offer(const Eigen::VectorXd& q, double cost)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (!m_ranksSolutions)
	{
		if (m_solutionCount == 0)
		{
			m_best = q;
			m_solutionCount = 1;
		}
		m_stopped.store(true, std::memory_order_relaxed);
		return;
	}
	++m_solutionCount;
	if (m_solutionCount == 1 || cost < m_bestCost)
	{
		m_best = q;
		m_bestCost = cost;
	}
}

int SolveRace::solutionCount() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_solutionCount;
}

bool SolveRace::bestSolution(Eigen::VectorXd& q) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (m_solutionCount == 0)
		return false;
	q = m_best;
	return true;
}

}  // namespace TRAC_IK
