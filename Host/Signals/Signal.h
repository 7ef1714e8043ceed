#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Host/Signals/SignalConnection.h"
#include "Host/Signals/SignalReceiver.h"

namespace Kestrova {
namespace SignalDetail {

template <typename... Args>
class Slot;

/// The list of slots of one signal; shared with the slots so that a connection
/// outliving its signal can still disconnect safely. Connecting and disconnecting
/// replace the vector instead of changing it, so that an emission only takes a
/// reference to the current one under the mutex: emitting allocates nothing.
template <typename... Args>
struct SlotList
{
	using Slots = std::vector<std::shared_ptr<Slot<Args...>>>;

	std::mutex mutex;
	/// Null while no slot is connected; never changed once shared.
	std::shared_ptr<const Slots> slots;

	void add(std::shared_ptr<Slot<Args...>> slot)
	{
		std::lock_guard<std::mutex> lock(mutex);
		auto extended = slots ? std::make_shared<Slots>(*slots) : std::make_shared<Slots>();
		extended->push_back(std::move(slot));
		slots = std::move(extended);
	}

	void remove(const Slot<Args...>* slot)
	{
		// Released after the mutex: the last owner of a slot destroys its function,
		// whose captures may disconnect further slots of this list.
		std::shared_ptr<const Slots> previous;
		std::lock_guard<std::mutex> lock(mutex);
		if (!slots || std::none_of(slots->begin(), slots->end(), [slot](const auto& s) { return s.get() == slot; }))
			return;
		auto remaining = std::make_shared<Slots>();
		remaining->reserve(slots->size() - 1);
		for (const auto& s : *slots)
			if (s.get() != slot)
				remaining->push_back(s);
		previous = std::move(slots);
		if (!remaining->empty())
			slots = std::move(remaining);
	}

	std::shared_ptr<const Slots> current()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return slots;
	}
};

template <typename... Args>
class Slot : public SignalConnection
{
public:
	Slot(std::function<void(Args...)> function, std::weak_ptr<SlotList<Args...>> list, bool guarded)
		: m_function(std::move(function))
		, m_list(std::move(list))
		, m_guarded(guarded)
	{}

	void disconnect() override
	{
		m_connected.store(false);
		// Waiting for a call in progress: the recursive mutex lets a slot
		// disconnect itself from inside its own call without deadlocking.
		if (m_guarded)
			std::lock_guard<std::recursive_mutex> wait(m_callMutex);
		if (auto list = m_list.lock())
			list->remove(this);
	}

	bool isConnected() const override { return m_connected.load(); }

	template <typename... CallArgs>
	void invoke(CallArgs&&... args)
	{
		if (m_guarded)
		{
			std::lock_guard<std::recursive_mutex> lock(m_callMutex);
			if (m_connected.load())
				m_function(std::forward<CallArgs>(args)...);
		}
		else if (m_connected.load())
			m_function(std::forward<CallArgs>(args)...);
	}

private:
	std::function<void(Args...)> m_function;
	std::weak_ptr<SlotList<Args...>> m_list;
	const bool m_guarded;
	std::atomic<bool> m_connected{true};
	std::recursive_mutex m_callMutex;
};

}  // namespace SignalDetail

/// A synchronous signal: emission calls every connected slot on the emitting
/// thread, in connection order. Connect, disconnect and emit are safe from any
/// thread. A slot connected during an emission is first called by the next one;
/// a slot disconnected during an emission is not called any more.
///
/// A guarded signal additionally serialises the calls of each slot with its
/// disconnection, so that after disconnect() returns (on another thread) the
/// slot is not running; use it for signals emitted from producer threads whose
/// listeners may be destroyed at any time.
template <bool guarded, typename... Args>
class SignalImpl
{
public:
	using Function = std::function<void(Args...)>;

	SignalImpl()
		: m_list(std::make_shared<SignalDetail::SlotList<Args...>>())
	{}
	SignalImpl(const SignalImpl&) = delete;
	SignalImpl& operator=(const SignalImpl&) = delete;
	~SignalImpl() { disconnectAll(); }

	/// Connects a slot; the caller keeps the handle to disconnect it.
	std::shared_ptr<SignalConnection> connect(Function function)
	{
		auto slot = std::make_shared<SignalDetail::Slot<Args...>>(std::move(function), m_list, guarded);
		m_list->add(slot);
		return slot;
	}

	/// Connects a slot owned by the receiver: it ends with the receiver's
	/// disconnectAll() or destruction.
	std::shared_ptr<SignalConnection> connect(const SignalReceiver* receiver, Function function)
	{
		auto connection = connect(std::move(function));
		if (receiver)
			receiver->addConnection(connection);
		return connection;
	}
	std::shared_ptr<SignalConnection> connect(Function function, const SignalReceiver* receiver)
	{
		return connect(receiver, std::move(function));
	}

	void emitSignal(Args... args) const
	{
		if (m_blocked.load())
			return;
		const auto snapshot = m_list->current();
		if (!snapshot)
			return;
		for (const auto& slot : *snapshot)
			slot->invoke(args...);
	}
	void operator()(Args... args) const { emitSignal(args...); }

	/// A blocked signal emits nothing.
	void setBlocked(bool blocked) { m_blocked.store(blocked); }
	bool isBlocked() const { return m_blocked.load(); }

	void disconnectAll()
	{
		const auto slots = m_list->current();
		if (!slots)
			return;
		for (const auto& slot : *slots)
			slot->disconnect();
	}

	size_t connectionCount() const
	{
		const auto slots = m_list->current();
		return slots ? slots->size() : 0;
	}

private:
	std::shared_ptr<SignalDetail::SlotList<Args...>> m_list;
	std::atomic<bool> m_blocked{false};
};

template <typename... Args>
using Signal = SignalImpl<false, Args...>;

/// Blocks a signal for the lifetime of the object, restoring its previous state.
template <typename SignalType>
class SignalBlocker
{
public:
	explicit SignalBlocker(SignalType& signal)
		: m_signal(signal)
		, m_wasBlocked(signal.isBlocked())
	{
		m_signal.setBlocked(true);
	}
	~SignalBlocker() { m_signal.setBlocked(m_wasBlocked); }
	SignalBlocker(const SignalBlocker&) = delete;
	SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
	SignalType& m_signal;
	bool m_wasBlocked;
};

}  // namespace Kestrova
