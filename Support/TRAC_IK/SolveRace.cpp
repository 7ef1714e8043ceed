#include "Support/TRAC_IK/SolveRace.h"

namespace TRAC_IK {

SolveRace::SolveRace(bool ranksSolutions, Clock::time_point deadline)
	: m_ranksSolutions(ranksSolutions)
	, m_deadline(deadline)
{}

bool SolveRace::isOver() const
{
	return m_stopped.load(std::memory_order_relaxed) || Clock::now() >= m_deadline;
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
