/*
 * Tests for OptimizerNLopt::solveAsync and stop. EndlessProblem runs a slow quadratic with the
 * tolerance and evaluation limit switched off, so its solve only ends when stopped. The first two
 * tests stop it from the test thread, either after 20 objective evaluations or straight after
 * launch. They expect an error with id 7 whose first id is -5. The last two tests check that an
 * asynchronous solve returns the converged point without changing the caller's start vector, and
 * that a failing evaluation still yields a finite last point.
 */
#include <gtest/gtest.h>

#include "Source/MotionPlanning/Optimization/ConstraintsStack.h"
#include "Source/MotionPlanning/Optimization/OptimizerNLopt.h"
#include "Tests/Source/MotionPlanningOptimizer/TestProblems.h"

#include <Eigen/Core>

#include <chrono>
#include <future>
#include <thread>

using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using namespace Kestrova::Robotics::MotionPlanning::Optimization::Testing;
using namespace std::chrono_literals;

namespace {

/// Generous: a stop takes effect at the next evaluation (well below a millisecond here).
constexpr auto stopDeadline = 10s;

/// A problem whose solve never ends by itself: no tolerance, no evaluation limit.
struct EndlessProblem
{
	EndlessProblem()
		: optimizer(lower, upper, objective, none)
	{
		// ftol_rel 0 and maxeval 0 remove the tolerance and evaluation-count endings, leaving
		// stop() as the way out.
		EXPECT_TRUE(optimizer.setDoubleParameter("ftol_rel", 0.0).has_value());
		EXPECT_TRUE(optimizer.setIntegerParameter("maxeval", 0).has_value());
	}

	SlowQuadratic objective{3};
	const ConstraintsStack none;
	const Eigen::VectorXd lower = Eigen::VectorXd::Constant(3, -5.0);
	const Eigen::VectorXd upper = Eigen::VectorXd::Constant(3, 5.0);
	// Declared after objective, none and the bounds, so those members already exist when its
	// constructor receives them.
	OptimizerNLopt optimizer;
};

// Shared check for both stop tests: no result, id 7 on the outer error, -5 (the id the error texts
// call forced stop) first among the ids, and a 3-element point.
void expectStoppedByRequest(const Optimizer::Solution& solution)
{
	ASSERT_FALSE(solution.result.has_value());
	EXPECT_EQ(solution.result.error().id(), 7);
	EXPECT_EQ(solution.result.error().ids().front(), -5) << "NLopt's forced stop";
	EXPECT_EQ(solution.point.size(), 3);
}

}  // namespace

TEST(OptimizerAsync, StopEndsALongSolveFromAnotherThread)
{
	EndlessProblem problem;
	std::future<Optimizer::Solution> future = problem.optimizer.solveAsync(Eigen::VectorXd::Constant(3, -4.0));
	// Waits for 20 evaluations so the stop hits a solve in progress; the future must not become
	// ready meanwhile.
	while (problem.objective.evaluations.load() < 20)
	{
		ASSERT_NE(future.wait_for(1ms), std::future_status::ready) << "the solve must not end by itself";
	}

	EXPECT_TRUE(problem.optimizer.stop().has_value());

	ASSERT_EQ(future.wait_for(stopDeadline), std::future_status::ready);
	expectStoppedByRequest(future.get());
}

TEST(OptimizerAsync, StopRightAfterSolveAsyncIsNotLost)
{
	EndlessProblem problem;
	std::future<Optimizer::Solution> future = problem.optimizer.solveAsync(Eigen::VectorXd::Constant(3, -4.0));
	// The stop is issued before the worker has necessarily evaluated anything, and it must still
	// end the solve.
	EXPECT_TRUE(problem.optimizer.stop().has_value());

	ASSERT_EQ(future.wait_for(stopDeadline), std::future_status::ready);
	expectStoppedByRequest(future.get());
}

TEST(OptimizerAsync, SolveAsyncReturnsTheSolutionAndLeavesTheCallersVector)
{
	const auto objective = weightedQuadratic((Eigen::VectorXd(2) << 1, -2).finished(), Eigen::VectorXd::Ones(2), 0.0);
	const ConstraintsStack none;
	const Eigen::VectorXd lower = Eigen::VectorXd::Constant(2, -5.0);
	const Eigen::VectorXd upper = Eigen::VectorXd::Constant(2, 5.0);
	OptimizerNLopt optimizer(lower, upper, *objective, none);
	const Eigen::VectorXd start = Eigen::VectorXd::Constant(2, 3.0);

	const Optimizer::Solution solution = optimizer.solveAsync(start).get();

	ASSERT_TRUE(solution.result.has_value());
	EXPECT_LT((solution.point - (Eigen::VectorXd(2) << 1, -2).finished()).lpNorm<Eigen::Infinity>(), 1e-6);
	// The caller's start keeps its values; the result arrives only in solution.point.
	EXPECT_EQ(start, Eigen::VectorXd::Constant(2, 3.0));

	// The optimiser is free again: a stop now reaches no solve, and another run converges.
	EXPECT_TRUE(optimizer.stop().has_value());
	EXPECT_TRUE(optimizer.solveAsync(start).get().result.has_value());
}

TEST(OptimizerAsync, SolveAsyncReturnsTheErrorWithTheLastPoint)
{
	SlowQuadratic objective(2, 0us);
	// failFrom 2 makes the objective fail from that evaluation on; the error must still come with
	// a finite 2-element point.
	objective.failFrom = 2;
	const ConstraintsStack none;
	const Eigen::VectorXd lower = Eigen::VectorXd::Constant(2, -5.0);
	const Eigen::VectorXd upper = Eigen::VectorXd::Constant(2, 5.0);
	OptimizerNLopt optimizer(lower, upper, objective, none);

	const Optimizer::Solution solution = optimizer.solveAsync(Eigen::VectorXd::Constant(2, 4.0)).get();

	ASSERT_FALSE(solution.result.has_value());
	EXPECT_EQ(solution.result.error().id(), 7);
	ASSERT_EQ(solution.point.size(), 2);
	EXPECT_TRUE(solution.point.allFinite());
}
