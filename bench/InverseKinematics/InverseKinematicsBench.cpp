// The protocol of the published TRAC-IK comparison: random joint configurations
// within limits, their forward kinematics as targets, every solve seeded from the
// mid-range joint vector, full 6-D pose at 1e-5, 5 ms budget. Each benchmark runs
// the whole protocol once and reports success rate and solve times (mean, median,
// 99th percentile, maximum) as counters.
// A success is checked here, not taken from the solver: the answer must lie within
// the limits and its pose error (the norm of KDL::diff) must be below 1e-5;
// wrong_claims counts answers reported as solved that fail this check (KDL's own
// test is per component, so it claims a few that miss the norm).

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainiksolverpos_nr_jl.hpp>
#include <kdl/chainiksolvervel_pinv.hpp>

#include "Support/TRAC_IK/TRAC_IK.h"
#include "Support/TRAC_IK/testing/ReferenceChains.h"

namespace {

using TRAC_IK::testing::ReferenceChain;
using Solve = std::function<int(const KDL::JntArray& seed, const KDL::Frame& target, KDL::JntArray& result)>;

constexpr int sampleCount = 10000;
constexpr double eps = 1e-5;
constexpr double budgetSeconds = 0.005;

bool reaches(const ReferenceChain& robot, KDL::ChainFkSolverPos_recursive& fk, const KDL::JntArray& q, const KDL::Frame& target)
{
	for (unsigned int i = 0; i < q.rows(); ++i)
	{
		if (!(q(i) >= robot.lower(i) && q(i) <= robot.upper(i)))
			return false;
	}
	KDL::Frame reached;
	fk.JntToCart(q, reached);
	const KDL::Twist error = KDL::diff(reached, target);
	return std::sqrt(KDL::dot(error.vel, error.vel) + KDL::dot(error.rot, error.rot)) < eps;
}

void runProtocol(benchmark::State& state, const ReferenceChain& robot, const Solve& solve)
{
	KDL::ChainFkSolverPos_recursive fk(robot.chain);
	std::mt19937_64 random(20240611);
	std::vector<KDL::JntArray> samples(sampleCount, KDL::JntArray(robot.chain.getNrOfJoints()));
	for (KDL::JntArray& q : samples)
	{
		for (unsigned int i = 0; i < q.rows(); ++i)
			q(i) = std::uniform_real_distribution<double>(robot.lower(i), robot.upper(i))(random);
	}
	const KDL::JntArray seed = robot.midRange();

	std::vector<double> milliseconds;
	int successes = 0;
	int claimedButWrong = 0;
	for (auto _ : state)
	{
		milliseconds.clear();
		successes = 0;
		claimedButWrong = 0;
		for (const KDL::JntArray& sample : samples)
		{
			KDL::Frame target;
			fk.JntToCart(sample, target);
			KDL::JntArray result(sample.rows());
			const auto start = std::chrono::steady_clock::now();
			const int code = solve(seed, target, result);
			milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
			if (code >= 0)
			{
				if (reaches(robot, fk, result, target))
					++successes;
				else
					++claimedButWrong;
			}
		}
	}
	std::vector<double> sorted = milliseconds;
	std::sort(sorted.begin(), sorted.end());
	state.counters["success_%"] = 100.0 * successes / sampleCount;
	state.counters["wrong_claims"] = claimedButWrong;
	state.counters["mean_ms"] = std::accumulate(sorted.begin(), sorted.end(), 0.0) / sampleCount;
	state.counters["median_ms"] = sorted[sorted.size() / 2];
	state.counters["p99_ms"] = sorted[std::size_t(0.99 * double(sorted.size()))];
	state.counters["max_ms"] = sorted.back();
}

void tracIk(
	benchmark::State& state, const ReferenceChain& robot, TRAC_IK::TRAC_IK::Engines engines = TRAC_IK::TRAC_IK::Engines::Both)
{
	TRAC_IK::TRAC_IK solver(robot.chain, robot.lower, robot.upper, budgetSeconds, eps, TRAC_IK::Speed);
	solver.setEngines(engines);
	runProtocol(state, robot, [&solver](const KDL::JntArray& seed, const KDL::Frame& target, KDL::JntArray& result) {
		return solver.CartToJnt(seed, target, result);
	});
}

void kdlNewtonRaphson(benchmark::State& state, const ReferenceChain& robot)
{
	KDL::ChainFkSolverPos_recursive fk(robot.chain);
	KDL::ChainIkSolverVel_pinv velocity(robot.chain);
	KDL::ChainIkSolverPos_NR_JL solver(robot.chain, robot.lower, robot.upper, fk, velocity, 100, eps);
	runProtocol(state, robot, [&solver](const KDL::JntArray& seed, const KDL::Frame& target, KDL::JntArray& result) {
		return solver.CartToJnt(seed, target, result);
	});
}

const ReferenceChain& panda()
{
	static const ReferenceChain robot = TRAC_IK::testing::panda();
	return robot;
}

const ReferenceChain& ur5e()
{
	static const ReferenceChain robot = TRAC_IK::testing::ur5e();
	return robot;
}

void pandaTracIk(benchmark::State& state)
{
	tracIk(state, panda());
}
void pandaKdl(benchmark::State& state)
{
	kdlNewtonRaphson(state, panda());
}
void ur5eTracIk(benchmark::State& state)
{
	tracIk(state, ur5e());
}
void ur5eKdl(benchmark::State& state)
{
	kdlNewtonRaphson(state, ur5e());
}
// Each engine alone, to see what the race adds.
void pandaNewtonRaphsonOnly(benchmark::State& state)
{
	tracIk(state, panda(), TRAC_IK::TRAC_IK::Engines::NewtonRaphsonOnly);
}
void pandaOptimisationOnly(benchmark::State& state)
{
	tracIk(state, panda(), TRAC_IK::TRAC_IK::Engines::OptimisationOnly);
}

}  // namespace

BENCHMARK(pandaTracIk)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pandaKdl)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ur5eTracIk)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ur5eKdl)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pandaNewtonRaphsonOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pandaOptimisationOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
