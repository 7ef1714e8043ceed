#pragma once

#include <cassert>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace Kestrova {
namespace Utils {

/// Wraps an error so that it can be turned into an Expected in the error state.
template <typename E>
class Unexpected
{
public:
	explicit Unexpected(E error)
		: m_error(std::move(error))
	{}
	const E& error() const& { return m_error; }
	E&& error() && { return std::move(m_error); }

private:
	E m_error;
};

template <typename E>
Unexpected<std::decay_t<E>> makeUnexpected(E&& error)
{
	return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

/// True when U has its own conversion operator into Target. Such a type (an
/// error object that turns itself into an error result) must not be taken as a
/// value by a value type with an unconstrained constructor template (Eigen's).
template <typename U, typename Target, typename = void>
struct HasConversionOperatorTo : std::false_type
{};
template <typename U, typename Target>
struct HasConversionOperatorTo<U, Target, std::void_t<decltype(std::declval<const U&>().operator Target())>> : std::true_type
{};

/// Error types that convert themselves into an error result specialise this, so
/// that no value type takes them through an unconstrained constructor template:
/// compilers differ in whether they see the conversion operator through
/// HasConversionOperatorTo while the result type is still being defined.
template <typename U, typename = void>
struct IsErrorObject : std::false_type
{};

/// Thrown when the value of an error result (or the error of a value result) is read.
class BadExpectedAccess : public std::logic_error
{
public:
	using std::logic_error::logic_error;
};

/// A value or an error. Reading the wrong side throws BadExpectedAccess, so a
/// caller that forgot to test the result fails loudly instead of reading garbage.
template <typename T, typename E>
class Expected
{
public:
	using value_type = T;
	using error_type = E;

	template <typename U = T, typename = std::enable_if_t<std::is_default_constructible_v<U>>>
	Expected()
		: m_storage(std::in_place_index<0>)
	{}
	Expected(const T& value)
		: m_storage(std::in_place_index<0>, value)
	{}
	Expected(T&& value)
		: m_storage(std::in_place_index<0>, std::move(value))
	{}
	template <typename U,
		typename = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Expected> &&
			!std::is_same_v<std::decay_t<U>, T> && !std::is_convertible_v<U&&, E> &&
			!HasConversionOperatorTo<std::decay_t<U>, Expected>::value && !IsErrorObject<std::decay_t<U>>::value>>
	Expected(U&& value)
		: m_storage(std::in_place_index<0>, T(std::forward<U>(value)))
	{}
	template <typename G>
	Expected(const Unexpected<G>& error)
		: m_storage(std::in_place_index<1>, E(error.error()))
	{}
	template <typename G>
	Expected(Unexpected<G>&& error)
		: m_storage(std::in_place_index<1>, E(std::move(error).error()))
	{}

	bool hasValue() const { return m_storage.index() == 0; }
	bool has_value() const { return hasValue(); }
	explicit operator bool() const { return hasValue(); }

	T& value() &
	{
		check(true);
		return std::get<0>(m_storage);
	}
	const T& value() const&
	{
		check(true);
		return std::get<0>(m_storage);
	}
	T&& value() &&
	{
		check(true);
		return std::get<0>(std::move(m_storage));
	}
	template <typename U>
	T valueOr(U&& fallback) const&
	{
		return hasValue() ? std::get<0>(m_storage) : static_cast<T>(std::forward<U>(fallback));
	}

	E& error() &
	{
		check(false);
		return std::get<1>(m_storage);
	}
	const E& error() const&
	{
		check(false);
		return std::get<1>(m_storage);
	}
	E&& error() &&
	{
		check(false);
		return std::get<1>(std::move(m_storage));
	}

	T& operator*() & { return value(); }
	const T& operator*() const& { return value(); }
	T* operator->() { return &value(); }
	const T* operator->() const { return &value(); }

private:
	void check(bool wantValue) const
	{
		if (hasValue() != wantValue)
			throw BadExpectedAccess(
				wantValue ? "Expected: value read from an error result" : "Expected: error read from a value result");
	}

	std::variant<T, E> m_storage;
};

/// A success without a value, or an error.
template <typename E>
class Expected<void, E>
{
public:
	using value_type = void;
	using error_type = E;

	Expected() = default;
	template <typename G>
	Expected(const Unexpected<G>& error)
		: m_error(E(error.error()))
		, m_hasError(true)
	{}
	template <typename G>
	Expected(Unexpected<G>&& error)
		: m_error(E(std::move(error).error()))
		, m_hasError(true)
	{}

	bool hasValue() const { return !m_hasError; }
	bool has_value() const { return hasValue(); }
	explicit operator bool() const { return hasValue(); }
	void value() const
	{
		if (m_hasError)
			throw BadExpectedAccess("Expected: value read from an error result");
	}
	const E& error() const&
	{
		if (!m_hasError)
			throw BadExpectedAccess("Expected: error read from a value result");
		return *m_error;
	}

private:
	std::optional<E> m_error;
	bool m_hasError = false;
};

}  // namespace Utils
}  // namespace Kestrova
