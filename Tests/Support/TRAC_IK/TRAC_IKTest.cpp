/*
 * Tests the TRAC_IK solver on reference chains: it must reach forward-kinematics targets within
 * the joint limits, refuse malformed set-ups and requests with InvalidInput, report NoSolution in
 * time for an unreachable target, honour per-component bounds, improve on the first solution when
 * ranking, repeat results under a fixed random seed, clamp out-of-limit seeds and work from
 * several threads. CartToJnt returns a non-negative value on success and a negative one on
 * failure, and the tests check that failed calls leave the result array's size as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <Eigen/LU>
#include <kdl/chainjnttojacsolver.hpp>

#include "Support/TRAC_IK/TRAC_IK.h"
#include "Tests/Support/TRAC_IK/TestChains.h"

using namespace TRAC_IK::testing;
using TRAC_IK::SolveType;
using Solver = TRAC_IK::TRAC_IK;

namespace {

const double unbounded = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();
// Generous, because the test build runs under sanitizers on a shared machine.
constexpr double budget = 0.05;
// Pose tolerance passed to every solver; a solution counts when poseError against the target is
// below it.
constexpr double eps = 1e-5;
// Where a test asks how often the solver succeeds, it gets attempts, not time: the
// same effort however busy the machine is.
constexpr int attempts = 500;

// Combines the translation and rotation parts of KDL's twist between the frames into one Euclidean
// norm.
double poseError(const KDL::Frame& reached, const KDL::Frame& target)
{
	const KDL::Twist error = KDL::diff(reached, target);
	return std::sqrt(KDL::dot(error.vel, error.vel) + KDL::dot(error.rot, error.rot));
}

double seconds(std::chrono::steady_clock::time_point since)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Square root of det(J Jᵀ) at q, which for a 6×n Jacobian with n ≥ 6 equals the product of its
// singular values, the quantity Manip1 ranks by.
double manipulability(const ReferenceChain& robot, const KDL::JntArray& q)
{
	KDL::Chain copy = robot.chain;
	KDL::ChainJntToJacSolver solver(copy);
	KDL::Jacobian jacobian(q.rows());
	solver.JntToJac(q, jacobian);
	return std::sqrt((jacobian.data * jacobian.data.transpose()).determinant());
}

}  // namespace

TEST(TRAC_IK, SolvesReachableTargetsWithinLimitsWithEachEngine)
{
	struct Case
	{
		ReferenceChain robot;
		Solver::Engines engines;
	};
	// Panda runs with each engine alone and with both; the other chains with both.
	const Case cases[] = {
		{panda(), Solver::Engines::Both},
		{panda(), Solver::Engines::NewtonRaphsonOnly},
		{panda(), Solver::Engines::OptimisationOnly},
		{ur5e(), Solver::Engines::Both},
		{mixedChain(), Solver::Engines::Both},
	};
	std::mt19937_64 random(11);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.robot.name + " engines " + std::to_string(static_cast<int>(c.engines)));
		Solver solver(c.robot.chain, c.robot.lower, c.robot.upper, budget, eps);
		solver.setEngines(c.engines);
		solver.setAttemptBudget(attempts);
		// Every solve starts from the middle of the limits.
		const KDL::JntArray seed = c.robot.midRange();
		int solved = 0;
		constexpr int samples = 60;
		for (int sample = 0; sample < samples; ++sample)
		{
			// Targets come from forward kinematics of a random configuration of the same chain.
			const KDL::Frame target = forwardKinematics(c.robot, randomConfiguration(c.robot, random));
			KDL::JntArray result;
			if (solver.CartToJnt(seed, target, result) < 0)
				continue;
			++solved;
			EXPECT_TRUE(withinLimits(c.robot, result));
			EXPECT_LT(poseError(forwardKinematics(c.robot, result), target), eps);
		}
		// One miss in 60 is tolerated; each solved sample must also lie within the limits and
		// within eps of the target.
		EXPECT_GE(solved, samples - 1);
	}
}

TEST(TRAC_IK, RefusesUnusableSetUpsAndRequestsWithInvalidInput)
{
	const ReferenceChain robot = panda();
	const KDL::Frame target = forwardKinematics(robot, robot.midRange());
	KDL::JntArray shortLimits(6);
	KDL::JntArray nanLimits = robot.upper;
	nanLimits(2) = notANumber;
	struct SetUp
	{
		const char* name;
		KDL::Chain chain;
		KDL::JntArray lower;
		KDL::JntArray upper;
		double maxtime;
		double eps;
	};
	// The constructor takes each set-up without failing; the refusal comes from CartToJnt, for
	// zero time and zero eps as for NaN values.
	const SetUp setUps[] = {
		{"empty chain", KDL::Chain(), KDL::JntArray(0), KDL::JntArray(0), budget, eps},
		{"limits of the wrong size", robot.chain, shortLimits, shortLimits, budget, eps},
		{"lower above upper", robot.chain, robot.upper, robot.lower, budget, eps},
		{"NaN limit", robot.chain, robot.lower, nanLimits, budget, eps},
		{"zero time", robot.chain, robot.lower, robot.upper, 0.0, eps},
		{"NaN time", robot.chain, robot.lower, robot.upper, notANumber, eps},
		{"zero eps", robot.chain, robot.lower, robot.upper, budget, 0.0},
	};
	for (const SetUp& s : setUps)
	{
		SCOPED_TRACE(s.name);
		Solver solver(s.chain, s.lower, s.upper, s.maxtime, s.eps);
		// A two-entry result whose size must survive the refusal.
		KDL::JntArray result(2);
		EXPECT_EQ(solver.CartToJnt(robot.midRange(), target, result), Solver::InvalidInput);
		EXPECT_EQ(result.rows(), 2u);
	}

	KDL::JntArray nanSeed = robot.midRange();
	nanSeed(0) = notANumber;
	KDL::Frame movedToInfinity = target;
	movedToInfinity.p.x(unbounded);
	KDL::Frame notARotation = target;
	// A diagonal of 2, 1, 1 is not orthonormal, so this frame holds no rotation.
	notARotation.M = KDL::Rotation(2, 0, 0, 0, 1, 0, 0, 0, 1);
	struct Request
	{
		const char* name;
		KDL::JntArray seed;
		KDL::Frame target;
		KDL::Twist bounds;
	};
	// Bounds are a KDL::Twist: vel holds the three translation tolerances, rot the three rotation
	// ones.
	const Request requests[] = {
		{"seed of the wrong size", KDL::JntArray(6), target, KDL::Twist::Zero()},
		{"NaN seed", nanSeed, target, KDL::Twist::Zero()},
		{"infinite target", robot.midRange(), movedToInfinity, KDL::Twist::Zero()},
		{"target rotation that is no rotation", robot.midRange(), notARotation, KDL::Twist::Zero()},
		{"NaN bound", robot.midRange(), target, KDL::Twist(KDL::Vector(0, notANumber, 0), KDL::Vector::Zero())},
	};
	Solver solver(robot.chain, robot.lower, robot.upper, budget, eps);
	for (const Request& r : requests)
	{
		SCOPED_TRACE(r.name);
		KDL::JntArray result(2);
		EXPECT_EQ(solver.CartToJnt(r.seed, r.target, result, r.bounds), Solver::InvalidInput);
		EXPECT_EQ(result.rows(), 2u);
	}
}

TEST(TRAC_IK, ReportsNoSolutionForAnUnreachableTargetWithinAboutTheBudget)
{
	const ReferenceChain robot = ur5e();
	// A 0.01 s budget; the 1 s limit below leaves room for a busy machine.
	Solver solver(robot.chain, robot.lower, robot.upper, 0.01, eps);
	KDL::JntArray result(2);
	const auto start = std::chrono::steady_clock::now();
	// The target lies 3 m along the base's x, with no rotation.
	EXPECT_EQ(solver.CartToJnt(robot.midRange(), KDL::Frame(KDL::Vector(3.0, 0.0, 0.0)), result), Solver::NoSolution);
	EXPECT_LT(seconds(start), 1.0);
	EXPECT_EQ(result.rows(), 2u);
}

TEST(TRAC_IK, BoundsFreeTheComponentsTheyName)
{
	// A five-joint arm cannot spin its tool about the tool's own z axis.
	const ReferenceChain robot = fiveJointArm();
	std::mt19937_64 random(5);
	const KDL::Frame reachable = forwardKinematics(robot, randomConfiguration(robot, random));
	// Post-multiplying turns the target about its own z by 0.7 rad, the one component the bounds
	// below may free.
	const KDL::Frame spun = reachable * KDL::Frame(KDL::Rotation::RotZ(0.7));
	struct Case
	{
		const char* name;
		double spinTolerance;
		bool solvable;
	};
	// The spin tolerance is the rotation-z bound: 0.8 and -0.8 exceed the 0.7 spin by size, 0.01
	// and 0 fall short, and infinity frees it entirely.
	const Case cases[] = {
		{"free spin", unbounded, true},
		{"spin tolerance beyond the spin", 0.8, true},
		{"negative bounds count by size", -0.8, true},
		{"spin tolerance short of the spin", 0.01, false},
		{"no bounds", 0.0, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Solver solver(robot.chain, robot.lower, robot.upper, budget, eps);
		KDL::JntArray result;
		const int code = solver.CartToJnt(
			robot.midRange(), spun, result, KDL::Twist(KDL::Vector::Zero(), KDL::Vector(0.0, 0.0, c.spinTolerance)));
		if (!c.solvable)
		{
			EXPECT_EQ(code, Solver::NoSolution);
			continue;
		}
		ASSERT_GE(code, 0);
		const KDL::Frame reached = forwardKinematics(robot, result);
		EXPECT_LT((reached.p - spun.p).Norm(), eps);
		// Position and tool z axis must match; only the turn about z may differ.
		EXPECT_LT((reached.M.UnitZ() - spun.M.UnitZ()).Norm(), eps);
		// Angle between the x axes; the clamp keeps acos defined when rounding pushes the dot
		// product past ±1.
		const double spin = std::acos(std::clamp(KDL::dot(reached.M.UnitX(), spun.M.UnitX()), -1.0, 1.0));
		// For infinity this always holds; for ±0.8 the spin must stay within 0.8 plus a small
		// margin.
		EXPECT_LE(spin, std::abs(c.spinTolerance) + 1e-4);
	}
}

TEST(TRAC_IK, RankingSolveTypesImproveOnTheFirstSolution)
{
	// With one engine and a fixed random seed the first solution of every solve
	// type is the same, so a ranking solve can only do better than Speed. Attempts
	// instead of time make that hold however busy the machine is.
	const ReferenceChain robot = panda();
	std::mt19937_64 random(3);
	for (int sample = 0; sample < 3; ++sample)
	{
		const KDL::Frame target = forwardKinematics(robot, randomConfiguration(robot, random));
		KDL::JntArray seed = robot.midRange();
		// Each solve type gets a fresh solver with the same engine, random seed and 50 attempts,
		// so the ranking is the only difference.
		auto solve = [&](SolveType type, KDL::JntArray& result) {
			Solver solver(robot.chain, robot.lower, robot.upper, 0.02, eps, type);
			solver.setEngines(Solver::Engines::NewtonRaphsonOnly);
			solver.setRandomSeed(99);
			solver.setAttemptBudget(50);
			return solver.CartToJnt(seed, target, result);
		};
		KDL::JntArray first;
		KDL::JntArray nearest;
		KDL::JntArray mostManipulable;
		KDL::JntArray bestConditioned;
		// Speed returns exactly 1; the ranking types may return more.
		ASSERT_EQ(solve(TRAC_IK::Speed, first), 1);
		ASSERT_GE(solve(TRAC_IK::Distance, nearest), 1);
		ASSERT_GE(solve(TRAC_IK::Manip1, mostManipulable), 1);
		ASSERT_GE(solve(TRAC_IK::Manip2, bestConditioned), 1);
		// Distance may not end farther from the seed than the first solution, with 1e-12 slack for
		// rounding.
		EXPECT_LE((nearest.data - seed.data).squaredNorm(), (first.data - seed.data).squaredNorm() + 1e-12);
		// Manip1 must be at least as manipulable as the first solution.
		EXPECT_GE(manipulability(robot, mostManipulable), manipulability(robot, first) - 1e-12);
		for (const KDL::JntArray* result : {&nearest, &mostManipulable, &bestConditioned})
		{
			EXPECT_TRUE(withinLimits(robot, *result));
			EXPECT_LT(poseError(forwardKinematics(robot, *result), target), eps);
		}
	}

	// On a time budget a ranking solve searches for all of it (a busy machine only makes that longer).
	Solver timed(robot.chain, robot.lower, robot.upper, 0.02, eps, TRAC_IK::Distance);
	KDL::JntArray result;
	const auto start = std::chrono::steady_clock::now();
	// No attempt budget is set on this solver, so its 0.02 s time budget governs.
	timed.CartToJnt(robot.midRange(), forwardKinematics(robot, randomConfiguration(robot, random)), result);
	EXPECT_GE(seconds(start), 0.02) << "ranking solves use the whole budget";
}

TEST(TRAC_IK, IsReproducibleWithARandomSeedAndOneEngine)
{
	const ReferenceChain robot = panda();
	for (Solver::Engines engines : {Solver::Engines::NewtonRaphsonOnly, Solver::Engines::OptimisationOnly})
	{
		// Two solvers with the same set-up and seed, and one of them called a second time, must
		// agree exactly.
		Solver first(robot.chain, robot.lower, robot.upper, 0.5, eps);
		Solver second(robot.chain, robot.lower, robot.upper, 0.5, eps);
		for (Solver* solver : {&first, &second})
		{
			solver->setEngines(engines);
			solver->setRandomSeed(1234);
		}
		std::mt19937_64 random(17);
		for (int sample = 0; sample < 20; ++sample)
		{
			const KDL::Frame target = forwardKinematics(robot, randomConfiguration(robot, random));
			// A seed at a limit corner makes restarts likely, so the random numbers matter.
			KDL::JntArray a;
			KDL::JntArray b;
			KDL::JntArray again;
			ASSERT_GE(first.CartToJnt(robot.lower, target, a), 0);
			ASSERT_GE(second.CartToJnt(robot.lower, target, b), 0);
			ASSERT_GE(first.CartToJnt(robot.lower, target, again), 0);
			EXPECT_EQ(a.data, b.data);
			// Equal on the repeat call too, so a call's result does not depend on earlier solves
			// by the same solver.
			EXPECT_EQ(a.data, again.data);
		}
	}
}

TEST(TRAC_IK, ClampsASeedOutsideTheLimits)
{
	const ReferenceChain robot = panda();
	Solver solver(robot.chain, robot.lower, robot.upper, budget, eps);
	KDL::JntArray seed = robot.midRange();
	// Joints 3 and 5 seeded far outside their limits; the result must still lie within them and
	// reach the target.
	seed(3) = 5.0;
	seed(5) = -40.0;
	std::mt19937_64 random(23);
	const KDL::Frame target = forwardKinematics(robot, randomConfiguration(robot, random));
	KDL::JntArray result;
	ASSERT_GE(solver.CartToJnt(seed, target, result), 0);
	EXPECT_TRUE(withinLimits(robot, result));
	EXPECT_LT(poseError(forwardKinematics(robot, result), target), eps);
}

TEST(TRAC_IK, SeparateSolversWorkInParallelAndOneSolverAcrossThreads)
{
	const ReferenceChain robot = panda();
	// shared is used from all three threads one at a time under sharedMutex, while each thread's
	// own solver runs unlocked alongside the others.
	Solver shared(robot.chain, robot.lower, robot.upper, budget, eps);
	std::mutex sharedMutex;
	std::atomic<int> failures{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 3; ++t)
	{
		threads.emplace_back([&, t] {
			Solver own(robot.chain, robot.lower, robot.upper, budget, eps);
			// Per-thread random seeds 100, 101 and 102 give each thread different targets.
			std::mt19937_64 random(100 + t);
			for (int sample = 0; sample < 15; ++sample)
			{
				const KDL::Frame target = forwardKinematics(robot, randomConfiguration(robot, random));
				KDL::JntArray result;
				if (own.CartToJnt(robot.midRange(), target, result) < 0)
					++failures;
				std::lock_guard<std::mutex> lock(sharedMutex);
				if (shared.CartToJnt(robot.midRange(), target, result) < 0)
					++failures;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	// 3 threads × 15 samples × 2 solvers = 90 solves, with at most one failure allowed.
	EXPECT_LE(failures.load(), 1);
}
