#pragma once

#include "Source/MotionPlanning/Optimization/Traits.h"
#include "Source/MotionPlanning/Optimization/TypeTag.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Owning type-erased value: the codomain buffers that functions hand out and the
/// intermediate values of compositions. It holds a T by value or shares one
/// through a std::shared_ptr<T>; either way it bears the tag of T. Copying copies
/// a held value and shares a shared one.
class Any
{
public:
	/// Holds nothing; bears the tag of void, which no access accepts.
	Any();

	template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
	explicit Any(T&& value)
		: m_content(std::forward<T>(value))
		, m_typeHash(TypeTag::of<std::decay_t<T>>().hash)
		, m_typeName(TypeTag::of<std::decay_t<T>>().name)
		, m_isSharedPtr(false)
	{}

	/// Shares the object owned by the pointer, which must not be null.
	template <typename T>
	static Any fromSharedPtr(std::shared_ptr<T> object)
	{
		if (!object)
		{
			throw std::invalid_argument("Optimization::Any cannot share a null object");
		}
		Any result;
		result.m_typeHash = TypeTag::of<T>().hash;
		result.m_typeName = TypeTag::of<T>().name;
		result.m_content = std::move(object);
		result.m_isSharedPtr = true;
		return result;
	}

	std::uint64_t typeHash() const { return m_typeHash; }
	const char* typeName() const { return m_typeName; }
	bool isSharedPtr() const { return m_isSharedPtr; }

	/// The held T, through the shared pointer when there is one; null when the tag is not T's.
	template <typename T>
	T* valuePointer()
	{
		if (m_typeHash != TypeTag::of<T>().hash)
		{
			return nullptr;
		}
		if (m_isSharedPtr)
		{
			return std::any_cast<std::shared_ptr<T>&>(m_content).get();
		}
		return &std::any_cast<T&>(m_content);
	}

	template <typename T>
	const T* valuePointer() const
	{
		return const_cast<Any*>(this)->valuePointer<T>();
	}

	/// A read-only view over the held T; empty when the tag is not T's.
	template <typename T>
	std::optional<typename Traits::RefWrapperSelector<const T>::type> get() const
	{
		const T* value = valuePointer<T>();
		if (!value)
		{
			return std::nullopt;
		}
		return Traits::makeConstForm(*value);
	}

private:
	std::any m_content;
	std::uint64_t m_typeHash;
	const char* m_typeName;
	bool m_isSharedPtr;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
