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

class AnyRef;

/// Non-owning, read-only carrier of a function's point. It is made on the
/// caller's stack for one call; the referenced object (and any view it copied)
/// must outlive it and every view taken from it. A read-only access may still
/// note a length-1 view over a referenced double, so a carrier is used by one
/// thread at a time.
class AnyConstRef
{
public:
	/// Refers to the value through its read-only reference form and bears the tag
	/// of T; a reference form passed in is copied and bears its own tag.
	template <typename T,
		typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, AnyConstRef> && !std::is_same_v<std::decay_t<T>, AnyRef>>>
	AnyConstRef(const T& value)
		: m_content(Traits::makeConstForm(value))
		, m_typeHash(TypeTag::of<T>().hash)
		, m_typeName(TypeTag::of<T>().name)
	{}

	AnyConstRef(const AnyConstRef&) = default;
	AnyConstRef(AnyConstRef&&) = default;
	AnyConstRef& operator=(const AnyConstRef&) = default;
	AnyConstRef& operator=(AnyConstRef&&) = default;

	std::uint64_t typeHash() const { return m_typeHash; }
	const char* typeName() const { return m_typeName; }

	/// The read-only form of T over the referenced object, or empty when the
	/// carrier refers to no T. Accepted: a T, T's read-only form, an Any holding
	/// a T and, for T = Eigen::VectorXd, a double as a vector of length 1.
	template <typename T>
	std::optional<typename Traits::RefWrapperSelector<const T>::type> get() const
	{
		using Form = typename Traits::RefWrapperSelector<const T>::type;
		if (m_typeHash == TypeTag::of<T>().hash || m_typeHash == TypeTag::of<Form>().hash)
		{
			return m_content.as<Form>();
		}
		if (m_typeHash == TypeTag::of<Any>().hash)
		{
			const Any& any = m_content.as<std::reference_wrapper<const Any>>().get();
			if (const T* value = any.valuePointer<T>())
			{
				return Traits::makeConstForm(*value);
			}
		}
		if constexpr (std::is_same_v<T, Eigen::VectorXd>)
		{
			if (m_typeHash == TypeTag::of<double>().hash)
			{
				const double& scalar = m_content.as<std::reference_wrapper<const double>>().get();
				m_vectorView = VectorView{&scalar};
				return Form(Eigen::Map<const Eigen::VectorXd>(m_vectorView->data, 1));
			}
		}
		return std::nullopt;
	}

private:
	struct VectorView
	{
		const double* data;
	};

	CarrierContent m_content;
	std::uint64_t m_typeHash;
	const char* m_typeName;
	mutable std::optional<VectorView> m_vectorView;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
