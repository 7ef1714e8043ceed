/*
 * Replaces the program-wide operator new and delete so the test can count heap allocations made on
 * a thread while it runs a simulated Panda's control callback. CountingObserver sets a
 * thread-local flag before each callback and tallies the callback afterwards. The test installs
 * the observer only around one 500-cycle Cartesian hold. It then expects exactly one callback to
 * have allocated.
 */
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "Source/Franka/FrankaLocation.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/Franka/FrankaRunner.h"
#include "Source/Runtime/RobotInstance.h"
#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/simulation/SimulatedPandaRegistry.h"
#include "Tests/Source/Franka/FrankaTestSupport.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"

// Every allocation of this program passes here; those made on a thread while it
// is inside a control callback are counted.
namespace {

// Thread-local, so allocations made by other threads during a callback are not counted.
thread_local bool insideCallback = false;
thread_local std::uint64_t allocationsInThisCallback = 0;
// Atomic because afterCallback runs on the control thread while the test reads the totals on its
// own thread.
std::atomic<std::uint64_t> callbacks{0};
std::atomic<std::uint64_t> allocatingCallbacks{0};

void* allocate(std::size_t size)
{
	if (insideCallback)
		++allocationsInThisCallback;
	// Asks for at least one byte, because malloc(0) may return null and operator new must return a
	// usable pointer. Failure throws std::bad_alloc, as the standard operator new does.
	if (void* memory = std::malloc(size == 0 ? 1 : size))
		return memory;
	throw std::bad_alloc();
}

class CountingObserver : public franka::simulation::ControlCallbackObserver
{
public:
	void beforeCallback() override
	{
		// Resets the per-callback count before raising the flag, so each callback starts counting
		// from zero.
		allocationsInThisCallback = 0;
		insideCallback = true;
	}
	void afterCallback() override
	{
		insideCallback = false;
		// Counts every callback, and separately counts those that allocated at least once.
		callbacks.fetch_add(1, std::memory_order_relaxed);
		if (allocationsInThisCallback > 0)
			allocatingCallbacks.fetch_add(1, std::memory_order_relaxed);
	}
};

}  // namespace

void* operator new(std::size_t size)
{
	return allocate(size);
}
void* operator new[](std::size_t size)
{
	return allocate(size);
}
// Memory from allocate comes from malloc, so each replaced delete form releases it with free.
void operator delete(void* memory) noexcept
{
	std::free(memory);
}
void operator delete[](void* memory) noexcept
{
	std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
	std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
	std::free(memory);
}

namespace Kestrova {
namespace Robotics {
namespace {

TEST(FrankaControlCallback, AllocatesNothingInACartesianMotion)
{
	Testing::registerPandaOnce();
	franka::simulation::ScopedSimulatedPanda panda(Testing::testAddress());
	auto instance = std::make_shared<RobotInstance>(frankaPandaArmRobotModel());
	FrankaRunner runner(FrankaLocation(panda.address()), instance, RateLimits{100.0, 1.0, 100.0, 1.0});
	runner.activeConfiguration = runner.configurations.front();
	ASSERT_TRUE(runner.connect());
	ASSERT_TRUE(Testing::eventually([&] { return runner.canStartNewMotion(); }));

	// Holds the effector where the motion started: a step that allocates nothing itself.
	auto generator = std::make_unique<Testing::ScriptedGenerator<Eigen::Isometry3d>>(
		[](const ControlIterationInfo& info, const RobotState& start, bool) {
			// The generator finishes when iteration + 1 reaches 500, so iterations 0 to 499 give
			// at least 500 callbacks.
			return MotionGeneratorOutput<Eigen::Isometry3d>{
				info.iteration + 1 >= 500, false, *start.world_T_refFrame(ReferenceFrame::Effector)};
		});
	CountingObserver observer;
	// The observer is set statically for the simulated robot. It is cleared before the local
	// observer goes out of scope.
	franka::simulation::SimulatedPanda::setControlCallbackObserver(&observer);
	const std::string result = Testing::outcome(runner.startMotion(std::move(generator)));
	franka::simulation::SimulatedPanda::setControlCallbackObserver(nullptr);
	EXPECT_EQ(result, "true");
	EXPECT_GE(callbacks.load(), 500u);
	// Only the finishing cycle allocates: it writes its one message.
	EXPECT_EQ(allocatingCallbacks.load(), 1u)
		<< allocatingCallbacks.load() << " of " << callbacks.load() << " callbacks allocated";
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
