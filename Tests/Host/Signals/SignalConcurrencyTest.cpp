/*
 * Stresses SignalImpl while several Producers threads emit it nonstop and other threads connect,
 * disconnect or destroy receivers. For the guarded variant (true), each slot checks a Listener
 * whose alive flag the test clears only after disconnect, disconnectAll or the receiver's
 * destructor has returned. A slot seeing that flag cleared means it ran too late. The unguarded
 * variant (false) is checked only for finishing and for its final connection count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "Host/Signals/Signal.h"

using namespace Kestrova;
using namespace std::chrono_literals;

namespace {

/// What a listener's slot touches; marked dead once its connection is gone, as
/// a destroyed widget would be.
struct Listener
{
	std::atomic<bool> alive{true};
	std::atomic<int> calls{0};
};

/// Emits continuously from several producer threads until destroyed.
template <typename SignalType>
class Producers
{
public:
	Producers(SignalType& signal, int threads)
	{
		for (int t = 0; t < threads; ++t)
			m_threads.emplace_back([this, &signal, t] {
				// The destructor sets m_stop and then joins, so destroying a Producers blocks
				// until every thread has finished its current emission.
				while (!m_stop)
				{
					signal(t);
					m_emissions.fetch_add(1);
				}
			});
	}
	~Producers()
	{
		m_stop = true;
		for (auto& thread : m_threads)
			thread.join();
	}
	long emissions() const { return m_emissions.load(); }

private:
	std::atomic<bool> m_stop{false};
	std::atomic<long> m_emissions{0};
	std::vector<std::thread> m_threads;
};

void waitForEmissions(const Producers<SignalImpl<true, int>>& producers, long count)
{
	// The target is counted from now. For example, a count of 3 waits for three more emissions
	// from any producer, giving the new slot a chance to be called. The wait spins with yield and
	// has no timeout.
	const long target = producers.emissions() + count;
	while (producers.emissions() < target)
		std::this_thread::yield();
}

}  // namespace

TEST(GuardedSignal, NoSlotRunsAfterDisconnectReturnsOnAnotherThread)
{
	SignalImpl<true, int> signal;
	std::atomic<bool> usedAfterDisconnect{false};
	auto slotFor = [&](const std::shared_ptr<Listener>& listener) {
		// The slot holds its own copy of the shared_ptr, so the Listener stays readable even after
		// the churner's loop iteration ends.
		return [&usedAfterDisconnect, listener](int) {
			if (!listener->alive)
				usedAfterDisconnect = true;
			listener->calls.fetch_add(1);
			std::this_thread::yield();
			// Still inside the call: disconnect() must not have returned yet.
			if (!listener->alive)
				usedAfterDisconnect = true;
		};
	};

	Producers<SignalImpl<true, int>> producers(signal, 3);
	std::vector<std::thread> churners;
	for (int c = 0; c < 2; ++c)
		churners.emplace_back([&, c] {
			for (int i = 0; i < 200; ++i)
			{
				auto listener = std::make_shared<Listener>();
				// Adding c makes the two churners take opposite paths in each iteration: one uses
				// a connection handle, the other a receiver.
				if ((i + c) % 2 == 0)
				{
					auto connection = signal.connect(slotFor(listener));
					waitForEmissions(producers, 3);
					connection->disconnect();
				}
				else
				{
					SignalReceiver receiver;
					signal.connect(&receiver, slotFor(listener));
					waitForEmissions(producers, 3);
					receiver.disconnectAll();
				}
				listener->alive = false;
			}
		});
	for (auto& churner : churners)
		churner.join();
	EXPECT_FALSE(usedAfterDisconnect);
	// All connections made by the churners are gone once they finish.
	EXPECT_EQ(signal.connectionCount(), 0u);
}

TEST(GuardedSignal, DestroyedReceiverStopsItsSlotsWhileProducersEmit)
{
	SignalImpl<true, int> signal;
	std::atomic<bool> usedAfterDestruction{false};

	/// Disconnects first thing in its destructor, as the receiver documents.
	struct Panel : SignalReceiver
	{
		Panel(SignalImpl<true, int>& signal, std::atomic<bool>& violation)
			: listener(std::make_shared<Listener>())
		{
			signal.connect(this, [this, &violation](int) {
				if (!listener->alive)
					violation = true;
				std::this_thread::yield();
			});
		}
		~Panel()
		{
			// Disconnecting before clearing alive means any slot call that sees alive cleared
			// started after disconnectAll had returned.
			disconnectAll();
			listener->alive = false;
		}
		std::shared_ptr<Listener> listener;
	};

	Producers<SignalImpl<true, int>> producers(signal, 3);
	for (int i = 0; i < 300; ++i)
	{
		// The panel is destroyed at the end of each iteration, after at least two emissions, while
		// the producers keep emitting.
		auto panel = std::make_unique<Panel>(signal, usedAfterDestruction);
		waitForEmissions(producers, 2);
	}
	EXPECT_FALSE(usedAfterDestruction);
}

TEST(GuardedSignal, ConnectionMadeByARunningSlotDuringDisconnectAllIsEndedToo)
{
	SignalImpl<true, int> signal;
	SignalReceiver receiver;
	std::promise<void> slotEntered;
	std::atomic<bool> lateSlotRan{false};
	std::atomic<bool> enteredOnce{false};
	signal.connect(&receiver, [&](int) {
		// Only the first call does anything, so later emissions cannot set the promise twice or
		// add more connections.
		if (enteredOnce.exchange(true))
			return;
		slotEntered.set_value();
		// Give disconnectAll() on the other thread time to take the receiver's
		// connections and block on this call before connecting more.
		std::this_thread::sleep_for(100ms);
		signal.connect(&receiver, [&](int) { lateSlotRan = true; });
	});
	std::thread emitter([&] { signal(1); });
	slotEntered.get_future().wait();
	receiver.disconnectAll();
	emitter.join();
	// This emission comes after disconnectAll, so it would reach the late slot if that connection
	// had survived.
	signal(2);
	EXPECT_FALSE(lateSlotRan);
	EXPECT_EQ(signal.connectionCount(), 0u);
}

TEST(UnguardedSignal, ConcurrentEmitConnectAndDisconnectAreSafe)
{
	SignalImpl<false, int> signal;
	std::atomic<long> calls{0};
	// This connection keeps calls rising and is the single connection expected to remain at the
	// end.
	auto keeper = signal.connect([&](int) { calls.fetch_add(1); });
	std::atomic<bool> stop{false};
	std::vector<std::thread> emitters;
	for (int t = 0; t < 3; ++t)
		emitters.emplace_back([&, t] {
			while (!stop)
				signal(t);
		});
	while (calls.load() == 0)
		std::this_thread::yield();
	std::vector<std::thread> churners;
	for (int c = 0; c < 2; ++c)
		churners.emplace_back([&] {
			for (int i = 0; i < 500; ++i)
			{
				SignalReceiver receiver;
				auto connection = signal.connect(&receiver, [](int) {});
				// Odd iterations never disconnect, so the final count of 1 requires those
				// connections to end when their receiver goes out of scope.
				if (i % 2 == 0)
					connection->disconnect();
			}
		});
	for (auto& churner : churners)
		churner.join();
	stop = true;
	for (auto& emitter : emitters)
		emitter.join();
	EXPECT_EQ(signal.connectionCount(), 1u);
	keeper->disconnect();
}
