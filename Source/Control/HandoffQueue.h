#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <readerwriterqueue/readerwriterqueue.h>

namespace Kestrova {
namespace Robotics {

/// A lock-free single-producer single-consumer queue (moodycamel's
/// ReaderWriterQueue) that also states its ordering in a form ThreadSanitizer
/// sees. The queue orders its elements with standalone fences, which the
/// sanitizer does not model, so it would report every element handed over as a
/// data race; the two counters carry the same order as release/acquire pairs, at
/// the cost of one atomic operation per call.
///
/// Threads: one producer calls push, one consumer calls pop; each side may
/// change thread only with a happens-before between its calls.
template <typename T, std::size_t MaxBlockSize = 512>
class HandoffQueue
{
public:
	explicit HandoffQueue(std::size_t initialCapacity)
		: m_queue(initialCapacity)
	{}

	HandoffQueue(const HandoffQueue&) = delete;
	HandoffQueue& operator=(const HandoffQueue&) = delete;

	/// Appends a copy; allocates a further block when the queue is full, so that
	/// no element is ever dropped.
	void push(const T& value)
	{
		// Slots the consumer has released may be written again.
		m_popped.load(std::memory_order_acquire);
		m_queue.enqueue(value);
		m_pushed.fetch_add(1, std::memory_order_release);
	}

	/// Moves the oldest element into `value`; false, with `value` unchanged, when there is none.
	bool pop(T& value)
	{
		if (m_pushed.load(std::memory_order_acquire) == m_consumerCount || !m_queue.try_dequeue(value))
			return false;
		m_popped.store(++m_consumerCount, std::memory_order_release);
		return true;
	}

private:
	moodycamel::ReaderWriterQueue<T, MaxBlockSize> m_queue;
	std::atomic<std::uint64_t> m_pushed{0};
	std::atomic<std::uint64_t> m_popped{0};
	/// The consumer's own count of popped elements.
	std::uint64_t m_consumerCount = 0;
};

}  // namespace Robotics
}  // namespace Kestrova
