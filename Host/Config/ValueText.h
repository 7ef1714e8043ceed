#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <Eigen/Core>

namespace Kestrova {
namespace PropertiesDetail {

/// Shortest text that reads back to exactly the same number ("1000", "0.1", "1e+300").
std::string formatReal(double value);
std::string formatReal(float value);

/// Each reader accepts surrounding white space and nothing else besides the
/// number; false leaves the output untouched.
bool parseReal(std::string_view text, double& value);
bool parseReal(std::string_view text, float& value);
bool parseSigned(std::string_view text, long long& value);
bool parseUnsigned(std::string_view text, unsigned long long& value);
/// "true"/"false" in any letter case, or "1"/"0".
bool parseBool(std::string_view text, bool& value);

/// The white-space separated words of a list text ("1 2  3 " gives 1, 2, 3).
std::vector<std::string_view> splitWords(std::string_view text);

/// Conversion of one value type to and from the text a Properties block stores.
/// Types without a specialisation cannot be stored (compile error).
template <typename T, typename Enable = void>
struct ValueText;

template <>
struct ValueText<bool>
{
	static std::string toText(bool value) { return value ? "true" : "false"; }
	static bool fromText(std::string_view text, bool& value) { return parseBool(text, value); }
};

template <>
struct ValueText<std::string>
{
	static std::string toText(const std::string& value) { return value; }
	static bool fromText(std::string_view text, std::string& value)
	{
		value.assign(text.data(), text.size());
		return true;
	}
};

/// Written only: string literals are read back as std::string.
template <>
struct ValueText<const char*>
{
	static std::string toText(const char* value) { return value ? value : ""; }
};
template <>
struct ValueText<char*> : ValueText<const char*>
{};

template <typename T>
struct ValueText<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
	static std::string toText(T value) { return std::to_string(value); }
	static bool fromText(std::string_view text, T& value)
	{
		if constexpr (std::is_signed_v<T>)
		{
			long long wide = 0;
			if (!parseSigned(text, wide) || wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max())
				return false;
			value = static_cast<T>(wide);
		}
		else
		{
			unsigned long long wide = 0;
			if (!parseUnsigned(text, wide) || wide > std::numeric_limits<T>::max())
				return false;
			value = static_cast<T>(wide);
		}
		return true;
	}
};

template <typename T>
struct ValueText<T, std::enable_if_t<std::is_same_v<T, double> || std::is_same_v<T, float>>>
{
	static std::string toText(T value) { return formatReal(value); }
	static bool fromText(std::string_view text, T& value) { return parseReal(text, value); }
};

/// Enumerations are stored as their integer. Any integer of the underlying type
/// is accepted, also one without an enumerator: the owner decides what it means.
template <typename T>
struct ValueText<T, std::enable_if_t<std::is_enum_v<T>>>
{
	using Integer = std::underlying_type_t<T>;
	static std::string toText(T value) { return ValueText<Integer>::toText(static_cast<Integer>(value)); }
	static bool fromText(std::string_view text, T& value)
	{
		Integer integer{};
		if (!ValueText<Integer>::fromText(text, integer))
			return false;
		value = static_cast<T>(integer);
		return true;
	}
};

/// Lists are their elements in order, each followed by one blank ("1000 1000 1000 ").
template <typename Element, typename Range>
std::string listToText(const Range& elements)
{
	std::string text;
	for (const auto& element : elements)
	{
		text += ValueText<Element>::toText(element);
		text += ' ';
	}
	return text;
}

template <typename T>
struct ValueText<std::vector<T>, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>>
{
	static std::string toText(const std::vector<T>& value) { return listToText<T>(value); }
	static bool fromText(std::string_view text, std::vector<T>& value)
	{
		std::vector<T> result;
		for (std::string_view word : splitWords(text))
		{
			T element{};
			if (!ValueText<T>::fromText(word, element))
				return false;
			result.push_back(element);
		}
		value = std::move(result);
		return true;
	}
};

/// Matrices are stored row by row; a fixed-size one must have exactly its number
/// of elements, a dynamic vector takes as many as the text holds.
template <typename Scalar, int Rows, int Cols, int Options, int MaxRows, int MaxCols>
struct ValueText<Eigen::Matrix<Scalar, Rows, Cols, Options, MaxRows, MaxCols>>
{
	using Matrix = Eigen::Matrix<Scalar, Rows, Cols, Options, MaxRows, MaxCols>;
	static_assert(Rows != Eigen::Dynamic || Cols != Eigen::Dynamic, "a matrix with two dynamic sizes has no text form");

	static std::string toText(const Matrix& value)
	{
		std::vector<Scalar> elements;
		elements.reserve(static_cast<size_t>(value.size()));
		for (Eigen::Index row = 0; row < value.rows(); ++row)
			for (Eigen::Index col = 0; col < value.cols(); ++col)
				elements.push_back(value(row, col));
		return listToText<Scalar>(elements);
	}

	static bool fromText(std::string_view text, Matrix& value)
	{
		std::vector<Scalar> elements;
		if (!ValueText<std::vector<Scalar>>::fromText(text, elements))
			return false;
		Matrix result;
		const auto count = static_cast<Eigen::Index>(elements.size());
		if constexpr (Rows == Eigen::Dynamic)
			result.resize(count / Cols, Cols);
		else if constexpr (Cols == Eigen::Dynamic)
			result.resize(Rows, count / Rows);
		if (result.size() != count)
			return false;
		for (Eigen::Index row = 0; row < result.rows(); ++row)
			for (Eigen::Index col = 0; col < result.cols(); ++col)
				result(row, col) = elements[static_cast<size_t>(row * result.cols() + col)];
		value = std::move(result);
		return true;
	}
};

}  // namespace PropertiesDetail
}  // namespace Kestrova
