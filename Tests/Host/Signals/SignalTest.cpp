/*
 * Runs each typed test twice, once per guarding, on a signal carrying an int. Slots connect either
 * free or tied to a SignalReceiver, and connect returns a shared SignalConnection handle. The
 * tests check emission order and blocking, and ending connections through the handle, the receiver
 * or the signal's destruction. They also check changes to the connection list made by a slot while
 * the signal is emitting, including a re-entrant emit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Host/Signals/Signal.h"

using namespace Kestrova;

namespace {

/// Single-threaded semantics hold for guarded and unguarded signals alike.
template <typename Guarded>
class SignalSemantics : public ::testing::Test
{
protected:
	using IntSignal = SignalImpl<Guarded::value, int>;
};

using Guardings = ::testing::Types<std::false_type, std::true_type>;
// Instantiates every TYPED_TEST below once with SignalImpl<false, int> and once with
// SignalImpl<true, int>, so a failure report names the guarding that broke.
TYPED_TEST_SUITE(SignalSemantics, Guardings);

}  // namespace

TYPED_TEST(SignalSemantics, EmitsToEverySlotInConnectionOrder)
{
	typename TestFixture::IntSignal signal;
	std::vector<std::string> calls;
	signal.connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
	SignalReceiver receiver;
	signal.connect(&receiver, [&](int v) { calls.push_back("b" + std::to_string(v)); });
	// The receiver may come before or after the slot; both overloads add one connection each,
	// which gives the count of 3 checked below.
	signal.connect([&](int v) { calls.push_back("c" + std::to_string(v)); }, &receiver);
	EXPECT_EQ(signal.connectionCount(), 3u);
	signal.emitSignal(1);
	// Calling the signal like a function also emits, and both rounds visit a, b, c in connection
	// order, which gives the six-entry list.
	signal(2);
	EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "c2"}));
}

TYPED_TEST(SignalSemantics, BlockedSignalEmitsNothingAndBlockerRestoresTheState)
{
	typename TestFixture::IntSignal signal;
	int calls = 0;
	signal.connect([&](int) { ++calls; });
	signal.setBlocked(true);
	signal(1);
	EXPECT_EQ(calls, 0);
	signal.setBlocked(false);
	{
		SignalBlocker<typename TestFixture::IntSignal> outer(signal);
		{
			// The inner blocker finds the signal already blocked by the outer one, so when its
			// scope ends it restores blocked rather than unblocked; the isBlocked check relies on
			// that.
			SignalBlocker<typename TestFixture::IntSignal> inner(signal);
		}
		EXPECT_TRUE(signal.isBlocked());
		// The outer blocker swallows this emit; only the emit after the scope reaches the slot, so
		// calls ends at 1.
		signal(1);
	}
	EXPECT_FALSE(signal.isBlocked());
	signal(1);
	EXPECT_EQ(calls, 1);
}

TYPED_TEST(SignalSemantics, HandleDisconnectsItsOwnSlotOnly)
{
	typename TestFixture::IntSignal signal;
	std::vector<int> calls;
	auto first = signal.connect([&](int) { calls.push_back(1); });
	auto second = signal.connect([&](int) { calls.push_back(2); });
	first->disconnect();
	// A second disconnect on a handle that has already ended must do nothing and must not touch
	// the other slot.
	first->disconnect();
	EXPECT_FALSE(first->isConnected());
	EXPECT_TRUE(second->isConnected());
	EXPECT_EQ(signal.connectionCount(), 1u);
	signal(0);
	EXPECT_EQ(calls, std::vector<int>{2});
}

TYPED_TEST(SignalSemantics, ReceiverEndsItsConnections)
{
	typename TestFixture::IntSignal signal;
	int calls = 0;
	auto receiver = std::make_unique<SignalReceiver>();
	auto connection = signal.connect(receiver.get(), [&](int) { ++calls; });
	signal.connect([&](int) { calls += 100; });
	// Ends only the connection tied to this receiver; the free slot still adds 100.
	receiver->disconnectAll();
	EXPECT_FALSE(connection->isConnected());
	signal(0);
	EXPECT_EQ(calls, 100);

	connection = signal.connect(receiver.get(), [&](int) { ++calls; });
	receiver.reset();
	EXPECT_FALSE(connection->isConnected());
	signal(0);
	EXPECT_EQ(calls, 200);
	// Destroying the receiver ended its second connection, so calls reaches 200 from the free slot
	// alone, and that slot is the only one left.
	EXPECT_EQ(signal.connectionCount(), 1u);
}

TYPED_TEST(SignalSemantics, DestroyedSignalEndsItsConnectionsAndHandlesStaySafe)
{
	SignalReceiver receiver;
	auto signal = std::make_unique<typename TestFixture::IntSignal>();
	auto owned = signal->connect(&receiver, [](int) {});
	auto free = signal->connect([](int) {});
	// The signal goes away while both handles and the receiver still exist; afterwards,
	// disconnecting through them must be harmless and the receiver must stay usable.
	signal.reset();
	EXPECT_FALSE(owned->isConnected());
	EXPECT_FALSE(free->isConnected());
	free->disconnect();
	receiver.disconnectAll();
	// A new connection through the same receiver still works.
	typename TestFixture::IntSignal other;
	int calls = 0;
	other.connect(&receiver, [&](int) { ++calls; });
	other(0);
	EXPECT_EQ(calls, 1);
}

TYPED_TEST(SignalSemantics, SlotMayDisconnectItselfDuringEmission)
{
	typename TestFixture::IntSignal signal;
	std::vector<int> calls;
	std::shared_ptr<SignalConnection> self;
	self = signal.connect([&](int v) {
		calls.push_back(v);
		// The slot ends its own connection while it is running: this call still finishes, the next
		// slot still gets 10, and the second emit reaches only the other slot, adding 20.
		self->disconnect();
	});
	signal.connect([&](int v) { calls.push_back(v * 10); });
	signal(1);
	signal(2);
	EXPECT_EQ(calls, (std::vector<int>{1, 10, 20}));
	EXPECT_FALSE(self->isConnected());
}

TYPED_TEST(SignalSemantics, SlotDisconnectedDuringEmissionIsNotCalledAnyMore)
{
	typename TestFixture::IntSignal signal;
	std::vector<int> calls;
	std::shared_ptr<SignalConnection> later;
	signal.connect([&](int) {
		calls.push_back(1);
		// Ends a slot that comes later in the same emission, and that slot must then be skipped,
		// so the list stays {1}.
		later->disconnect();
	});
	later = signal.connect([&](int) { calls.push_back(2); });
	signal(0);
	EXPECT_EQ(calls, std::vector<int>{1});
}

TYPED_TEST(SignalSemantics, SlotConnectedDuringEmissionIsFirstCalledByTheNextOne)
{
	typename TestFixture::IntSignal signal;
	SignalReceiver receiver;
	std::vector<int> calls;
	bool connected = false;
	signal.connect([&](int v) {
		calls.push_back(v);
		if (!connected)
		{
			connected = true;
			// Connected during the first emit, which therefore does not reach it; the second emit
			// calls it with 2, giving 20. The flag prevents a second connection.
			signal.connect(&receiver, [&](int w) { calls.push_back(w * 10); });
		}
	});
	signal(1);
	signal(2);
	EXPECT_EQ(calls, (std::vector<int>{1, 2, 20}));
}

TYPED_TEST(SignalSemantics, SlotMayDisconnectItsReceiverAndEmitAgain)
{
	typename TestFixture::IntSignal signal;
	SignalReceiver receiver;
	std::vector<int> calls;
	signal.connect(&receiver, [&](int v) {
		calls.push_back(v);
		// Re-entrant emit: the call with 1 emits 2 from inside itself, and that nested call
		// disconnects the receiver, so the later emit with 3 reaches no slot.
		if (v == 1)
			signal(2);
		else
			receiver.disconnectAll();
	});
	signal(1);
	signal(3);
	EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(Signal, CarriesReferenceAndMoveOnlyFriendlyArguments)
{
	// A reference argument must reach the slot without a copy, which the test checks by comparing
	// addresses.
	SignalImpl<false, const std::vector<int>&> byReference;
	const std::vector<int> values{1, 2, 3};
	const std::vector<int>* seen = nullptr;
	byReference.connect([&](const std::vector<int>& v) { seen = &v; });
	byReference(values);
	EXPECT_EQ(seen, &values);

	Signal<std::shared_ptr<const int>> shared;
	std::vector<int> received;
	shared.connect([&](std::shared_ptr<const int> p) { received.push_back(*p); });
	shared.connect([&](std::shared_ptr<const int> p) { received.push_back(*p + 1); });
	// One argument goes to two by-value slots. If the first slot took the pointer by move, the
	// second would dereference null; instead both see 4, giving 4 and 5.
	shared(std::make_shared<const int>(4));
	EXPECT_EQ(received, (std::vector<int>{4, 5}));
}
