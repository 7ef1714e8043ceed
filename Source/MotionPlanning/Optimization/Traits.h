/*
 * Compile-time rules that map a value type to the non-owning reference form used to pass it. A
 * dynamic vector becomes an Eigen::Ref, a vector of them a vector of Refs, and a tuple a tuple of
 * element forms. A type that is already a form maps to itself, and any other type maps to a
 * std::reference_wrapper. makeConstForm and TypeToReferenceWrapper build those forms from real
 * objects by following the same cases in order, recursing into tuples. ArgumentOf and unwrap undo
 * the wrapper layer, so operations receive plain objects by reference.
 */
#pragma once

#include <Eigen/Core>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::Traits {

/// A reference form is the non-owning view through which a value is passed:
/// an Eigen::Ref, a std::reference_wrapper, or a tuple or vector of forms.
template <typename T>
struct IsReferenceForm : std::false_type
{};
// Any Eigen::Ref counts, whatever its options and stride.
template <typename T, int Options, typename Stride>
struct IsReferenceForm<Eigen::Ref<T, Options, Stride>> : std::true_type
{};
template <typename T>
struct IsReferenceForm<std::reference_wrapper<T>> : std::true_type
{};
// A tuple counts only when every element does; an empty tuple counts, since an empty conjunction
// is true.
template <typename... T>
struct IsReferenceForm<std::tuple<T...>> : std::conjunction<IsReferenceForm<T>...>
{};
template <typename T, int Options, typename Stride>
struct IsReferenceForm<std::vector<Eigen::Ref<T, Options, Stride>>> : std::true_type
{};

namespace detail {

// By default a type is wrapped in std::reference_wrapper. isForm tests T with const removed, so a
// const form also takes the pass-through specialization below.
template <typename T, bool isForm = IsReferenceForm<std::remove_const_t<T>>::value>
struct RefWrapperSelectorImpl
{
	using type = std::reference_wrapper<T>;
};

// A form is its own reference form with const dropped; const Eigen::Ref<Eigen::VectorXd> gives
// Eigen::Ref<Eigen::VectorXd>.
template <typename T>
struct RefWrapperSelectorImpl<T, true>
{
	using type = std::remove_const_t<T>;
};

template <>
struct RefWrapperSelectorImpl<Eigen::VectorXd, false>
{
	using type = Eigen::Ref<Eigen::VectorXd>;
};

template <>
struct RefWrapperSelectorImpl<const Eigen::VectorXd, false>
{
	using type = Eigen::Ref<const Eigen::VectorXd>;
};

// A vector of dynamic vectors becomes a vector of Refs, one per element, which makeConstForm and
// TypeToReferenceWrapper fill element by element.
template <>
struct RefWrapperSelectorImpl<std::vector<Eigen::VectorXd>, false>
{
	using type = std::vector<Eigen::Ref<Eigen::VectorXd>>;
};

template <>
struct RefWrapperSelectorImpl<const std::vector<Eigen::VectorXd>, false>
{
	using type = std::vector<Eigen::Ref<const Eigen::VectorXd>>;
};

template <typename... T>
struct RefWrapperSelectorImpl<std::tuple<T...>, false>
{
	using type = std::tuple<typename RefWrapperSelectorImpl<T>::type...>;
};

// const is pushed onto each element, so a const tuple yields read-only forms all the way down.
template <typename... T>
struct RefWrapperSelectorImpl<const std::tuple<T...>, false>
{
	using type = std::tuple<typename RefWrapperSelectorImpl<const T>::type...>;
};

}  // namespace detail

/// The reference form of T; a const T gives the read-only form.
template <typename T>
struct RefWrapperSelector
{
	using type = typename detail::RefWrapperSelectorImpl<T>::type;
};

/// How a typed operation receives a value passed in form F: a plain object by
/// reference, every other form as the form itself.
template <typename Form>
struct ArgumentOf
{
	using type = Form;
};
// Unwrapping the wrapper type gives the wrapped type; every other form is passed as it is.
template <typename T>
struct ArgumentOf<std::reference_wrapper<T>>
{
	using type = T;
};

// Chosen over the generic overload for reference_wrapper because it is more specialised, so
// operations get the object rather than the wrapper.
template <typename T>
T& unwrap(std::reference_wrapper<T>& form)
{
	return form.get();
}

template <typename Form>
Form& unwrap(Form& form)
{
	return form;
}

// Declared ahead so that tupleRefConstructor can name it before its definition below.
template <typename T>
typename RefWrapperSelector<const T>::type makeConstForm(const T& value);

template <typename... T>
typename RefWrapperSelector<const std::tuple<T...>>::type tupleRefConstructor(const std::tuple<T...>& value)
{
	return std::apply(
		[](const auto&... element) {
			// Each element gets its own read-only form, and the tuple form is built from them in
			// element order.
			return typename RefWrapperSelector<const std::tuple<T...>>::type(makeConstForm(element)...);
		},
		value);
}

/// The read-only reference form over a value.
template <typename T>
typename RefWrapperSelector<const T>::type makeConstForm(const T& value)
{
	using Form = typename RefWrapperSelector<const T>::type;
	// The branches follow RefWrapperSelector's cases: an existing form, a dynamic vector, a vector
	// of vectors, a wrapped object, then tuples.
	if constexpr (IsReferenceForm<T>::value)
	{
		return value;
	}
	else if constexpr (std::is_same_v<T, Eigen::VectorXd>)
	{
		return Form(value);
	}
	else if constexpr (std::is_same_v<T, std::vector<Eigen::VectorXd>>)
	{
		// The views point into value's elements and stay valid only while value is neither
		// destroyed nor resized.
		Form views;
		views.reserve(value.size());
		for (const Eigen::VectorXd& element : value)
		{
			views.emplace_back(element);
		}
		return views;
	}
	else if constexpr (std::is_same_v<Form, std::reference_wrapper<const T>>)
	{
		return std::cref(value);
	}
	else
	{
		// Only tuples reach this branch.
		return tupleRefConstructor(value);
	}
}

/// The mutable reference form over a value.
template <typename T>
typename RefWrapperSelector<T>::type TypeToReferenceWrapper(T& value)
{
	using Form = typename RefWrapperSelector<T>::type;
	if constexpr (IsReferenceForm<T>::value)
	{
		return value;
	}
	else if constexpr (std::is_same_v<T, Eigen::VectorXd>)
	{
		return Form(value);
	}
	else if constexpr (std::is_same_v<T, std::vector<Eigen::VectorXd>>)
	{
		Form views;
		views.reserve(value.size());
		for (Eigen::VectorXd& element : value)
		{
			views.emplace_back(element);
		}
		return views;
	}
	else if constexpr (std::is_same_v<Form, std::reference_wrapper<T>>)
	{
		return std::ref(value);
	}
	else
	{
		// Recurses into each tuple element, building its mutable form in element order.
		return std::apply([](auto&... element) { return Form(TypeToReferenceWrapper(element)...); }, value);
	}
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::Traits
