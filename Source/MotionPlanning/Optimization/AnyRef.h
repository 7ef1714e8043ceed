#pragma once

#include "Source/MotionPlanning/Optimization/Any.h"
#include "Source/MotionPlanning/Optimization/CarrierContent.h"
#include "Source/MotionPlanning/Optimization/Traits.h"
#include "Source/MotionPlanning/Optimization/TypeTag.h"

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

class AnyConstRef;

/// Non-owning, mutable carrier of the place for a function's result. It is made
/// on the caller's stack for one call; the referenced object (and any view it
/// copied) must outlive it and every view taken from it. Used by one thread at a time.
class AnyRef
{
public:
	/// Refers to the object through its mutable reference form and bears the tag
	/// of T; a reference form passed in is copied and bears its own tag.
	template <typename T,
		typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, AnyConstRef> && !std::is_same_v<std::decay_t<T>, AnyRef>>>
	AnyRef(T& value)
		: m_content(Traits::TypeToReferenceWrapper(value))
		, m_typeHash(TypeTag::of<T>().hash)
		, m_typeName(TypeTag::of<T>().name)
	{
		static_assert(!std::is_const_v<T> || Traits::IsReferenceForm<std::remove_const_t<T>>::value,
			"A result carrier needs a mutable object");
	}

	AnyRef(const AnyRef&) = default;
	AnyRef(AnyRef&&) = default;
	AnyRef& operator=(const AnyRef&) = default;
	AnyRef& operator=(AnyRef&&) = default;

	std::uint64_t typeHash() const { return m_typeHash; }
	const char* typeName() const { return m_typeName; }

	/// The mutable form of T over the referenced object, or empty when the carrier
	/// refers to no T. Accepted: a T, T's mutable form, an Any holding a T and, for
	/// T = Eigen::VectorXd, a double as a vector of length 1 that writes the double.
	template <typename T>
	std::optional<typename Traits::RefWrapperSelector<T>::type> get()
	{
		using Form = typename Traits::RefWrapperSelector<T>::type;
		if (m_typeHash == TypeTag::of<T>().hash || m_typeHash == TypeTag::of<Form>().hash)
		{
			return m_content.as<Form>();
		}
		if (m_typeHash == TypeTag::of<Any>().hash)
		{
			Any& any = m_content.as<std::reference_wrapper<Any>>().get();
			if (T* value = any.valuePointer<T>())
			{
				return Traits::TypeToReferenceWrapper(*value);
			}
		}
		if constexpr (std::is_same_v<T, Eigen::VectorXd>)
		{
			if (m_typeHash == TypeTag::of<double>().hash)
			{
				double& scalar = m_content.as<std::reference_wrapper<double>>().get();
				m_vectorView = VectorView{&scalar};
				return Form(Eigen::Map<Eigen::VectorXd>(m_vectorView->data, 1));
			}
		}
		return std::nullopt;
	}

private:
	struct VectorView
	{
		double* data;
	};

	CarrierContent m_content;
	std::uint64_t m_typeHash;
	const char* m_typeName;
	std::optional<VectorView> m_vectorView;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
