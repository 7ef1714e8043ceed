#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace Kestrova {
namespace Robotics {

/// Hands the newest value from one writer thread to one reader thread without
/// locks (a triple buffer): the writer fills a slot of its own and swaps it with
/// the shared middle slot; the reader swaps the middle slot for its own slot when
/// a newer value is there. Neither side ever waits for the other, and every slot
/// keeps its storage, so publishing a value of the same size allocates nothing.
///
/// Threads: one writer calls publish, one reader calls latest; each side may
/// change thread only with a happens-before between its calls (a thread start
/// or a mutex held by every caller of that side).
template <typename T>
class LatestValueExchange
{
public:
	/// Every slot starts as a copy of `storage`, which fixes the slots' sizes.
	explicit LatestValueExchange(const T& storage)
		: m_slots{storage, storage, storage}
	{}

	LatestValueExchange(const LatestValueExchange&) = delete;
	LatestValueExchange& operator=(const LatestValueExchange&) = delete;

	void publish(const T& value)
	{
		m_slots[m_writeSlot] = value;
		const std::uint8_t previous = m_middle.exchange(m_writeSlot | FreshBit, std::memory_order_acq_rel);
		m_writeSlot = previous & SlotMask;
	}

	/// The newest published value, or null when nothing was published yet. The
	/// reference stays valid and unchanged until the reader's next call.
	const T* latest()
	{
		if (m_middle.load(std::memory_order_acquire) & FreshBit)
		{
			const std::uint8_t previous = m_middle.exchange(m_readSlot, std::memory_order_acq_rel);
			m_readSlot = previous & SlotMask;
			m_hasRead = true;
		}
		return m_hasRead ? &m_slots[m_readSlot] : nullptr;
	}

private:
	static constexpr std::uint8_t SlotMask = 0x3;
	static constexpr std::uint8_t FreshBit = 0x4;

	std::array<T, 3> m_slots;
	/// Index of the middle slot, with FreshBit while it holds a value the reader has not taken.
	std::atomic<std::uint8_t> m_middle{1};
	std::uint8_t m_writeSlot = 0;
	std::uint8_t m_readSlot = 2;
	bool m_hasRead = false;
};

}  // namespace Robotics
}  // namespace Kestrova
