#pragma once

#include <any>
#include <cstddef>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Holds one reference form (a view, a reference wrapper, a tuple of them) for a
/// carrier. Small forms live inside the object, so that making and copying the
/// carriers of an evaluation allocates nothing; larger ones go to the heap.
/// Reading it as another type than the one held throws std::bad_any_cast.
class CarrierContent
{
public:
	CarrierContent() = default;

	template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, CarrierContent>>>
	explicit CarrierContent(T&& value)
	{
		emplace<std::decay_t<T>>(std::forward<T>(value));
	}

	CarrierContent(const CarrierContent& other);
	CarrierContent(CarrierContent&& other) noexcept;
	CarrierContent& operator=(const CarrierContent& other);
	CarrierContent& operator=(CarrierContent&& other) noexcept;
	~CarrierContent();

	bool hasValue() const { return m_operations != nullptr; }
	const std::type_info& type() const { return m_operations ? m_operations->type() : typeid(void); }

	template <typename T>
	T& as() const
	{
		if (!m_operations || m_operations->type() != typeid(T))
		{
			throw std::bad_any_cast();
		}
		return *static_cast<T*>(m_object);
	}

private:
	static constexpr std::size_t InlineCapacity = 64;
	static constexpr std::size_t InlineAlignment = 16;

	struct Operations
	{
		const std::type_info& (*type)();
		void* (*copy)(const void* source, void* buffer);
		void* (*move)(void* source, void* buffer);
		void (*destroy)(void* object, bool isInline);
	};

	// Eigen views do not declare their copies noexcept, although copying one
	// never throws; a form whose move throws would end the program here.
	template <typename T>
	static constexpr bool fitsInline = sizeof(T) <= InlineCapacity && alignof(T) <= InlineAlignment;

	template <typename T>
	static const Operations* operationsFor()
	{
		static const Operations operations{[]() -> const std::type_info& { return typeid(T); },
			[](const void* source, void* buffer) -> void* {
				if constexpr (fitsInline<T>)
				{
					return new (buffer) T(*static_cast<const T*>(source));
				}
				else
				{
					(void)buffer;
					return new T(*static_cast<const T*>(source));
				}
			},
			[](void* source, void* buffer) -> void* {
				if constexpr (fitsInline<T>)
				{
					return new (buffer) T(std::move(*static_cast<T*>(source)));
				}
				else
				{
					(void)buffer;
					return source;
				}
			},
			[](void* object, bool isInline) {
				if (isInline)
				{
					static_cast<T*>(object)->~T();
				}
				else
				{
					delete static_cast<T*>(object);
				}
			}};
		return &operations;
	}

	template <typename T, typename... Args>
	void emplace(Args&&... args)
	{
		if constexpr (fitsInline<T>)
		{
			m_object = new (m_buffer) T(std::forward<Args>(args)...);
		}
		else
		{
			m_object = new T(std::forward<Args>(args)...);
		}
		m_operations = operationsFor<T>();
	}

	bool isInline() const { return m_object == static_cast<const void*>(m_buffer); }
	void release();

	alignas(InlineAlignment) unsigned char m_buffer[InlineCapacity];
	void* m_object = nullptr;
	const Operations* m_operations = nullptr;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
