// Interpolation of recorded pose sequences of growing length: the pose polynomial
// alone (chart, time allocation, sparse solve) and the whole tracking-sequence
// interpolation with its sampling every 0.01 of the parameter (200 samples per
// segment). Each run reports the peak of heap memory in use during one iteration.

#include <benchmark/benchmark.h>

#include "Host/Data/TrackingSequence.h"
#include "Source/MotionPlanning/SE3Interpolation.h"
#include "Source/MotionPlanning/TrackingSequenceInterpolation.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>

namespace {

std::atomic<std::size_t> bytesInUse{0};
std::atomic<std::size_t> peakBytes{0};

void recordAllocation(void* p)
{
	if (!p)
	{
		return;
	}
	const std::size_t now = bytesInUse += malloc_usable_size(p);
	std::size_t peak = peakBytes.load();
	while (now > peak && !peakBytes.compare_exchange_weak(peak, now))
	{}
}

/// Peak heap growth over the lifetime of the scope, in bytes.
class PeakHeap
{
public:
	PeakHeap()
		: start(bytesInUse.load())
	{
		peakBytes = start;
	}
	double megabytes() const { return static_cast<double>(peakBytes.load() - start) / (1024.0 * 1024.0); }

private:
	std::size_t start;
};

/// A probe sweep: small random steps in translation (mm) and rotation (rad), no repeats.
std::vector<Eigen::Isometry3d> sweep(std::size_t count)
{
	std::mt19937 random(42);
	std::uniform_real_distribution<double> step(-1.0, 1.0);
	std::vector<Eigen::Isometry3d> poses;
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	for (std::size_t i = 0; i < count; ++i)
	{
		pose.translation() += Eigen::Vector3d(2.0 + step(random), step(random), step(random));
		const Eigen::Vector3d axis = Eigen::Vector3d(step(random), step(random), step(random)).normalized();
		const Eigen::Matrix3d turned = Eigen::AngleAxisd(0.01, axis).toRotationMatrix() * pose.linear();
		// Keep the rotation well inside the chart's range.
		pose.linear() = Eigen::AngleAxisd(turned).angle() < 2.5 ? turned : Eigen::Matrix3d::Identity();
		poses.push_back(pose);
	}
	return poses;
}

void PoseSplineC2(benchmark::State& state)
{
	const auto poses = sweep(static_cast<std::size_t>(state.range(0)));
	double peak = 0.0;
	for (auto _ : state)
	{
		const PeakHeap heap;
		auto polynomial = Kestrova::Robotics::MotionPlanning::SE3::subOptimalC2BSpline(poses);
		if (!polynomial)
		{
			state.SkipWithError("interpolation failed");
			return;
		}
		benchmark::DoNotOptimize(polynomial->coordinates.values.data());
		peak = heap.megabytes();
	}
	state.counters["peakMB"] = peak;
	state.SetComplexityN(state.range(0));
}

void TrackingSequenceInterpolation(benchmark::State& state)
{
	Kestrova::TrackingSequence input("sweep");
	for (const Eigen::Isometry3d& pose : sweep(static_cast<std::size_t>(state.range(0))))
	{
		input.add(pose.matrix());
	}
	double peak = 0.0;
	int samples = 0;
	for (auto _ : state)
	{
		const PeakHeap heap;
		auto output = Kestrova::trackingSequenceInterpolator(input, 0.01);
		if (!output)
		{
			state.SkipWithError("interpolation failed");
			return;
		}
		samples = output->size();
		peak = heap.megabytes();
	}
	state.counters["peakMB"] = peak;
	state.counters["samples"] = samples;
	state.SetComplexityN(state.range(0));
}

}  // namespace

// Every heap allocation of the process (operator new, Eigen's aligned buffers) goes
// through these, which count the bytes in use around glibc's own allocator.
extern "C"
{
	void* __libc_malloc(std::size_t size);
	void* __libc_calloc(std::size_t count, std::size_t size);
	void* __libc_realloc(void* p, std::size_t size);
	void* __libc_memalign(std::size_t alignment, std::size_t size);
	void __libc_free(void* p);

	void* malloc(std::size_t size)
	{
		void* p = __libc_malloc(size);
		recordAllocation(p);
		return p;
	}

	void* calloc(std::size_t count, std::size_t size)
	{
		void* p = __libc_calloc(count, size);
		recordAllocation(p);
		return p;
	}

	void* realloc(void* old, std::size_t size)
	{
		if (old)
		{
			bytesInUse -= malloc_usable_size(old);
		}
		void* p = __libc_realloc(old, size);
		recordAllocation(p ? p : (size == 0 ? nullptr : old));
		return p;
	}

	int posix_memalign(void** out, std::size_t alignment, std::size_t size)
	{
		void* p = __libc_memalign(alignment, size);
		if (!p)
		{
			return ENOMEM;
		}
		recordAllocation(p);
		*out = p;
		return 0;
	}

	void* aligned_alloc(std::size_t alignment, std::size_t size)
	{
		void* p = __libc_memalign(alignment, size);
		recordAllocation(p);
		return p;
	}

	void free(void* p)
	{
		if (p)
		{
			bytesInUse -= malloc_usable_size(p);
			__libc_free(p);
		}
	}
}

BENCHMARK(PoseSplineC2)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(TrackingSequenceInterpolation)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_MAIN();
