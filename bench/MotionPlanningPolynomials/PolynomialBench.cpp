/*
 * Times evaluation of a random piecewise polynomial with 7 outputs and 6 points per sub-interval,
 * both directly and through PolynomialSampler, at sorted and at random times, and times building
 * and refilling its continuity error matrix. Each polynomial and its list of times is made before
 * the timed loop, so only the evaluation or the matrix work is measured. The sub-interval count
 * comes from the benchmark argument, which shows how each method scales as the partition grows
 * from 10 to 10,000 pieces.
 */
#include <benchmark/benchmark.h>

#include "Source/MotionPlanning/Polynomial.h"
#include "Source/MotionPlanning/PolynomialOperators.h"
#include "Source/MotionPlanning/PolynomialSampler.h"

#include <vector>

using namespace Kestrova::Robotics::MotionPlanning;

namespace {

// Every iteration evaluates all 100,000 times, so the items per second reported below count single
// evaluations, not iterations.
constexpr int sampleCount = 100000;
constexpr std::size_t dimension = 7;
constexpr std::size_t pointsPerInterval = 6;

Polynomial makePolynomial(int intervals)
{
	// The partition of [0, 1] is random, so sub-interval lengths differ and a time cannot be
	// mapped to its sub-interval by division alone.
	return Polynomial::random(
		IntervalPartitionXd::random(0.0, 1.0, static_cast<std::size_t>(intervals)), pointsPerInterval, dimension);
}

// Evaluation at 100,000 sorted times through Polynomial::value, which walks the
// sub-intervals for each time.
void BM_PolynomialValueSortedTimes(benchmark::State& state)
{
	const Polynomial polynomial = makePolynomial(static_cast<int>(state.range(0)));
	// The times span the polynomial's whole interval and are sorted, so consecutive times fall in
	// the same or the next sub-interval.
	const std::vector<double> times = polynomial.interval().linSpaceN(sampleCount);
	Eigen::VectorXd out(dimension);
	for (auto _ : state)
	{
		for (double t : times)
		{
			benchmark::DoNotOptimize(polynomial.value(t, out));
		}
	}
	// For example, 3 iterations record 300,000 items, making the reported rate per evaluation.
	state.SetItemsProcessed(state.iterations() * sampleCount);
}
BENCHMARK(BM_PolynomialValueSortedTimes)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same through PolynomialSampler (bisection with a hint from the previous time).
void BM_SamplerValueSortedTimes(benchmark::State& state)
{
	const Polynomial polynomial = makePolynomial(static_cast<int>(state.range(0)));
	const std::vector<double> times = polynomial.interval().linSpaceN(sampleCount);
	Eigen::VectorXd out(dimension);
	for (auto _ : state)
	{
		// The sampler is built inside the timed loop, so its construction cost is counted and its
		// hint starts fresh on every pass over the times.
		const PolynomialSampler sampler(polynomial);
		for (double t : times)
		{
			benchmark::DoNotOptimize(sampler.value(t, out));
		}
	}
	state.SetItemsProcessed(state.iterations() * sampleCount);
}
// The 10,000 sub-interval case is run only through the sampler.
BENCHMARK(BM_SamplerValueSortedTimes)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Random (unsorted) times through the sampler: the bisection alone.
void BM_SamplerValueRandomTimes(benchmark::State& state)
{
	const Polynomial polynomial = makePolynomial(static_cast<int>(state.range(0)));
	std::vector<double> times;
	for (int i = 0; i < sampleCount; ++i)
	{
		// The random times are drawn before timing, so drawing them is not measured, and the hint
		// from the previous time seldom helps.
		times.push_back(polynomial.interval().randomPoint());
	}
	Eigen::VectorXd out(dimension);
	for (auto _ : state)
	{
		const PolynomialSampler sampler(polynomial);
		for (double t : times)
		{
			benchmark::DoNotOptimize(sampler.value(t, out));
		}
	}
	state.SetItemsProcessed(state.iterations() * sampleCount);
}
BENCHMARK(BM_SamplerValueRandomTimes)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ContinuityErrorMatrixBuild(benchmark::State& state)
{
	const IntervalPartitionXd partition = IntervalPartitionXd::random(0.0, 1.0, static_cast<std::size_t>(state.range(0)));
	for (auto _ : state)
	{
		// Builds a new matrix on every iteration, pattern and all, for comparison with the refill
		// below.
		benchmark::DoNotOptimize(PolynomialOperators::getContinuityErrorMatrix(partition, pointsPerInterval, dimension, 2));
	}
}
BENCHMARK(BM_ContinuityErrorMatrixBuild)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ContinuityErrorMatrixFill(benchmark::State& state)
{
	const IntervalPartitionXd partition = IntervalPartitionXd::random(0.0, 1.0, static_cast<std::size_t>(state.range(0)));
	// Built once outside the loop, so the timed refill writes into a matrix that already has its
	// pattern.
	PolynomialOperators::SparseMatrix matrix =
		PolynomialOperators::getContinuityErrorMatrix(partition, pointsPerInterval, dimension, 2);
	for (auto _ : state)
	{
		PolynomialOperators::fillContinuityErrorMatrix(partition, pointsPerInterval, dimension, 2, matrix);
		// Stops the compiler from dropping the fill's writes to the matrix, which is never read
		// afterwards.
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_ContinuityErrorMatrixFill)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
