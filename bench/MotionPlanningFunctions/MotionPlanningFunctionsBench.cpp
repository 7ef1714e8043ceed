// Evaluation cost of a composition of three sparse functions on R^10000, and the
// heap allocations each evaluation makes once the composition is warm.

#include <benchmark/benchmark.h>

#include "Source/MotionPlanning/Optimization/AbstractFunctionComposition.h"
#include "Source/MotionPlanning/Optimization/FunctionRnToRmSparseDifferential.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

// Incremented by every call to the global operator new below, from any thread, including the
// benchmark library's own. runCounted reads it before and after the timed loop.
std::atomic<long long> allocationCount{0};

}  // namespace

// Every allocation of this program is counted; the library itself is unchanged.
// GCC pairs the inlined replacement new with std::free and warns about a mismatch
// that does not exist: both sides of every pair below are malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
	allocationCount.fetch_add(1, std::memory_order_relaxed);
	// A size of zero is raised to 1, so a zero-byte new gets its own non-null block and does not
	// fall through to bad_alloc when malloc returns null for zero bytes.
	if (void* memory = std::malloc(size == 0 ? 1 : size))
	{
		return memory;
	}
	throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
	// Array new forwards to the scalar form, so each array allocation is counted exactly once.
	return operator new(size);
}

void operator delete(void* memory) noexcept
{
	std::free(memory);
}

void operator delete[](void* memory) noexcept
{
	std::free(memory);
}

// The sized deletes ignore the size, because malloc keeps track of block sizes itself.
void operator delete(void* memory, std::size_t) noexcept
{
	std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
	std::free(memory);
}

namespace {

using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using Composition = AbstractFunctionComposition<Eigen::VectorXd, Eigen::VectorXd>;

// Gives both domain and codomain. With five bands clipped at the edges, A holds 5·10000 − 6 =
// 49,994 entries.
constexpr int dimension = 10000;

// y = A sin(x) with a banded A (five entries per row); the Jacobian A diag(cos x) shares A's pattern.
class BandedSineMap : public FunctionRnToRmSparseDifferential
{
public:
	explicit BandedSineMap(double seed)
		: FunctionRnToRmSparseDifferential(dimension, dimension)
	{
		std::vector<Eigen::Triplet<double, int>> entries;
		for (int row = 0; row < dimension; ++row)
		{
			for (int k = -2; k <= 2; ++k)
			{
				// Clips the band at the matrix edges: row 0 keeps columns 0 to 2 and row 9999
				// keeps columns 9997 to 9999.
				if (row + k >= 0 && row + k < dimension)
				{
					entries.emplace_back(row, row + k, std::sin(seed + row + 0.5 * k));
				}
			}
		}
		m_a.resize(dimension, dimension);
		m_a.setFromTriplets(entries.begin(), entries.end());
		m_a.makeCompressed();
	}

	// Returns A itself, values included. The Jacobian A·diag(cos x) has exactly A's pattern, so a
	// J built from this has its entries in A's order.
	SparseMatrix differentialSparsityStructure() const override { return m_a; }

	bool valueImpl(DomainArg x, CodomainArg y) const override
	{
		for (int row = 0; row < dimension; ++row)
		{
			double sum = 0.0;
			// Walks the stored entries of one outer slot and treats that slot as a row, relying on
			// the outer index being the row.
			for (int k = m_a.outerIndexPtr()[row]; k < m_a.outerIndexPtr()[row + 1]; ++k)
			{
				sum += m_a.valuePtr()[k] * std::sin(x[m_a.innerIndexPtr()[k]]);
			}
			y[row] = sum;
		}
		return true;
	}

	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override
	{
		valueImpl(x, y);
		// Writes J's values by position, with no index check. J must therefore have A's pattern
		// and entry order, as a J copied from differentialSparsityStructure does.
		for (Eigen::Index k = 0; k < m_a.nonZeros(); ++k)
		{
			J.valuePtr()[k] = m_a.valuePtr()[k] * std::cos(x[m_a.innerIndexPtr()[k]]);
		}
		return true;
	}

private:
	SparseMatrix m_a;
};

std::unique_ptr<Composition> makeComposition()
{
	auto composition = std::make_unique<Composition>();
	// Three members with seeds 0, 0.3 and 0.6, so each has different matrix values.
	for (int member = 0; member < 3; ++member)
	{
		composition->push_back(std::make_unique<BandedSineMap>(0.3 * member));
	}
	return composition;
}

// Runs one evaluation before timing, then reports the allocations per timed evaluation.
template <typename Evaluate>
void runCounted(benchmark::State& state, Evaluate evaluate)
{
	// This untimed first evaluation lets any buffers be sized before measuring. Allocations it
	// makes are left out of the count, and a failure skips the benchmark.
	if (!evaluate())
	{
		state.SkipWithError("evaluation failed");
		return;
	}
	// The baseline is taken after the warm-up, so only allocations made during timed evaluations
	// are counted.
	const long long before = allocationCount.load();
	long long evaluations = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(evaluate());
		++evaluations;
	}
	// For example, 3,000 allocations over 1,000 evaluations gives 3.0. Zero evaluations reports 0
	// instead of dividing by zero.
	state.counters["allocations_per_evaluation"] =
		evaluations ? static_cast<double>(allocationCount.load() - before) / static_cast<double>(evaluations) : 0.0;
}

void CompositionValue(benchmark::State& state)
{
	auto composition = makeComposition();
	const Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(dimension, -1.0, 1.0);
	Eigen::VectorXd y = Eigen::VectorXd::Zero(dimension);
	// The Ref views are built once outside the lambda, so making them is neither timed nor counted
	// per evaluation.
	const Eigen::Ref<const Eigen::VectorXd> xView(x);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	runCounted(state, [&] { return composition->value(xView, yView); });
}

void CompositionSparseJacobian(benchmark::State& state)
{
	auto composition = makeComposition();
	const Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(dimension, -1.0, 1.0);
	Eigen::VectorXd y = Eigen::VectorXd::Zero(dimension);
	// J takes the composition's sparsity pattern once, and every evaluation writes into it.
	SparseMatrix J = composition->differentialSparsityStructure();
	const Eigen::Ref<const Eigen::VectorXd> xView(x);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	SparseJacobianRef JView(J);
	state.counters["jacobian_entries"] = static_cast<double>(J.nonZeros());
	runCounted(state, [&] { return composition->valueAndDifferential(xView, yView, JView); });
}

void CompositionRawSparseJacobian(benchmark::State& state)
{
	auto composition = makeComposition();
	const Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(dimension, -1.0, 1.0);
	Eigen::VectorXd y = Eigen::VectorXd::Zero(dimension);
	SparseMatrix J = composition->differentialSparsityStructure();
	// Passes J's compressed arrays as raw pointers and sizes, so no SparseJacobianRef view is
	// involved.
	runCounted(state, [&] {
		return composition->valueAndDifferential(x.data(), dimension, y.data(), dimension, J.valuePtr(), J.outerIndexPtr(),
			J.innerIndexPtr(), static_cast<int>(J.nonZeros()));
	});
}

}  // namespace

BENCHMARK(CompositionValue)->Unit(benchmark::kMicrosecond);
BENCHMARK(CompositionSparseJacobian)->Unit(benchmark::kMicrosecond);
BENCHMARK(CompositionRawSparseJacobian)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
