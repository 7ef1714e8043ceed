/*
 * Tests SolveRace, which collects solutions offered with a cost: without ranking the first offer
 * wins and ends the race; with ranking the lowest cost wins and the race runs until stopped or
 * past its deadline.
 */
#include <gtest/gtest.h>

#include "Support/TRAC_IK/SolveRace.h"

using namespace TRAC_IK;

namespace {

// A deadline an hour away, so only stop or a first unranked offer ends these races.
const SolveRace::Clock::time_point later = SolveRace::Clock::now() + std::chrono::hours(1);

}  // namespace

TEST(SolveRace, WithoutRankingTheFirstSolutionWinsAndEndsTheRace)
{
	SolveRace race(false, later);
	Eigen::VectorXd best;
	EXPECT_FALSE(race.bestSolution(best));
	EXPECT_FALSE(race.isOver());
	race.offer(Eigen::VectorXd::Constant(2, 1.0), 5.0);
	// Refused despite its lower cost, as the race is already over.
	race.offer(Eigen::VectorXd::Constant(2, 2.0), -5.0);
	EXPECT_TRUE(race.isOver());
	ASSERT_TRUE(race.bestSolution(best));
	EXPECT_EQ(best, Eigen::VectorXd::Constant(2, 1.0));
	EXPECT_EQ(race.solutionCount(), 1);
}

TEST(SolveRace, WithRankingTheLowestCostWinsAndEverySolutionCounts)
{
	SolveRace race(true, later);
	race.offer(Eigen::VectorXd::Constant(2, 1.0), 3.0);
	race.offer(Eigen::VectorXd::Constant(2, 2.0), 1.0);
	race.offer(Eigen::VectorXd::Constant(2, 3.0), 2.0);
	EXPECT_FALSE(race.isOver());
	Eigen::VectorXd best;
	ASSERT_TRUE(race.bestSolution(best));
	EXPECT_EQ(best, Eigen::VectorXd::Constant(2, 2.0));
	EXPECT_EQ(race.solutionCount(), 3);
}

TEST(SolveRace, IsOverAtTheDeadlineOrWhenStopped)
{
	EXPECT_TRUE(SolveRace(true, SolveRace::Clock::now()).isOver());
	SolveRace race(true, later);
	race.stop();
	EXPECT_TRUE(race.isOver());
}
