/*
 * Stores a set of enumerators as bits of their underlying integer type. Single enumerators convert
 * implicitly into a set, while a raw integer needs the explicit constructor. testFlag and setFlag
 * act on one enumerator at a time, and | combines sets.
 */
#pragma once

#include <type_traits>

namespace Kestrova {

/// A set of bits over an enumeration whose enumerators are single bits.
template <typename E>
class Flags
{
public:
	using Underlying = std::underlying_type_t<E>;

	constexpr Flags() = default;
	constexpr Flags(E flag)
		: m_bits(static_cast<Underlying>(flag))
	{}
	constexpr explicit Flags(Underlying bits)
		: m_bits(bits)
	{}

	constexpr bool testFlag(E flag) const
	{
		auto bit = static_cast<Underlying>(flag);
		// A zero enumerator is true only when no bit is set, and one with several bits needs all
		// of them. With m_bits 0b0110, 0b0010 is true and 0b1010 is false.
		return bit == 0 ? m_bits == 0 : (m_bits & bit) == bit;
	}
	constexpr Flags& setFlag(E flag, bool on = true)
	{
		auto bit = static_cast<Underlying>(flag);
		// Clearing masks with ~bit, so other bits are kept.
		m_bits = on ? (m_bits | bit) : (m_bits & ~bit);
		return *this;
	}
	constexpr Underlying bits() const { return m_bits; }
	constexpr bool operator==(const Flags& other) const { return m_bits == other.m_bits; }
	constexpr bool operator!=(const Flags& other) const { return m_bits != other.m_bits; }
	constexpr Flags operator|(E flag) const { return Flags(static_cast<Underlying>(m_bits | static_cast<Underlying>(flag))); }
	constexpr Flags operator|(Flags other) const { return Flags(static_cast<Underlying>(m_bits | other.m_bits)); }
	constexpr Flags& operator|=(E flag) { return setFlag(flag); }

private:
	Underlying m_bits = 0;
};

}  // namespace Kestrova
