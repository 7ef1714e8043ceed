#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include <Eigen/Core>

#include "Support/TRAC_IK/SolveType.h"

namespace TRAC_IK {

/// The shared outcome of the engines that work on one request at the same time.
///
/// Threads: every engine (the caller's thread and the race worker) calls
/// isOver() and offer(); m_mutex guards the solution fields; the stop flag is
/// atomic so that the engines can poll it in their inner loops without locking.
class SolveRace
{
public:
	using Clock = std::chrono::steady_clock;

	/// With attempts > 0 the race ends when the engines have made that many attempts
	/// between them (and the deadline is not looked at), else at the deadline.
	SolveRace(bool ranksSolutions, Clock::time_point deadline, int attempts = 0);
	SolveRace(const SolveRace&) = delete;
	SolveRace& operator=(const SolveRace&) = delete;

	/// True once the deadline has passed or the race was stopped.
	bool isOver() const;
	/// Whether an engine may start another attempt (a start from the seed or from a
	/// random restart); counts it against the attempts when there are any.
	bool beginAttempt();
	Clock::time_point deadline() const { return m_deadline; }
	void stop();

	/// Hands in a solution with its ranking cost. Without ranking the first
	/// solution wins and stops the race; with ranking the lowest cost is kept.
	void offer(const Eigen::VectorXd& q, double cost);

	int solutionCount() const;
	/// The winning solution, or false when there is none.
	bool bestSolution(Eigen::VectorXd& q) const;

private:
	const bool m_ranksSolutions;
	const Clock::time_point m_deadline;
	const bool m_countsAttempts;
	std::atomic<int> m_attemptsLeft;
	std::atomic<bool> m_stopped{false};
	mutable std::mutex m_mutex;
	int m_solutionCount = 0;
	double m_bestCost = 0.0;
	Eigen::VectorXd m_best;
};

}  // namespace TRAC_IK
