#pragma once

#include <array>
#include <cstddef>

namespace ruckig {

/// A Laurent polynomial c[-3] x^-3 + ... + c[6] x^6 in one unknown of a profile
/// shape. The durations of a shape's segments are such series, so the distance it
/// covers (and its duration) are too; an equation between them is a polynomial once
/// multiplied by the lowest power of x present. Terms beyond the range cannot arise
/// in the shapes built here (at most cubic in the durations, which are affine in x
/// and 1/x or quadratic in x). The range of powers in use is tracked, so that
/// arithmetic touches only those.
class Series
{
public:
	static constexpr int Low = 3;
	static constexpr int High = 6;
	static constexpr std::size_t Size = std::size_t(Low + High + 1);

	Series() = default;
	Series(double constant) : m_lowest(0), m_highest(0) { m_c[Low] = constant; }
	static Series term(double coefficient, int power)
	{
		Series s;
		s.m_c[std::size_t(power + Low)] = coefficient;
		s.m_lowest = power;
		s.m_highest = power;
		return s;
	}

	double coefficient(int power) const { return power < m_lowest || power > m_highest ? 0.0 : at(power); }

	Series operator+(const Series& o) const { return combine(o, 1.0); }
	Series operator-(const Series& o) const { return combine(o, -1.0); }
	Series operator*(double f) const
	{
		Series r = *this;
		for (int p = m_lowest; p <= m_highest; ++p)
			r.at(p) *= f;
		return r;
	}
	Series operator*(const Series& o) const
	{
		Series r;
		if (empty() || o.empty())
			return r;
		r.m_lowest = m_lowest + o.m_lowest;
		r.m_highest = m_highest + o.m_highest;
		for (int p = m_lowest; p <= m_highest; ++p)
		{
			const double c = at(p);
			for (int q = o.m_lowest; q <= o.m_highest; ++q)
				r.at(p + q) += c * o.at(q);
		}
		return r;
	}

	double operator()(double x) const
	{
		if (empty())
			return 0.0;
		double value = 0.0;
		for (int p = m_highest; p >= m_lowest; --p)
			value = value * x + at(p);
		for (int p = m_lowest; p > 0; --p)
			value *= x;
		for (int p = m_lowest; p < 0; ++p)
			value /= x;
		return value;
	}

	/// The coefficients of x^-lowest * this, highest power first; returns the degree.
	std::size_t polynomial(double* coefficients) const
	{
		int lowest = m_lowest;
		int highest = m_highest;
		while (highest > lowest && at(highest) == 0.0)
			--highest;
		while (lowest < highest && at(lowest) == 0.0)
			++lowest;
		if (empty())
		{
			coefficients[0] = 0.0;
			return 0;
		}
		lowest = lowest > 0 ? 0 : lowest;
		for (int p = highest; p >= lowest; --p)
			coefficients[highest - p] = coefficient(p);
		return std::size_t(highest - lowest);
	}

private:
	bool empty() const { return m_lowest > m_highest; }
	double& at(int power) { return m_c[std::size_t(power + Low)]; }
	double at(int power) const { return m_c[std::size_t(power + Low)]; }

	Series combine(const Series& o, double sign) const
	{
		if (o.empty())
			return *this;
		if (empty())
			return o * sign;
		Series r = *this;
		for (int p = o.m_lowest; p <= o.m_highest; ++p)
		{
			if (p < r.m_lowest || p > r.m_highest)
			{
				// Widen, clearing the stretch between the old and the new range.
				for (int q = p; q < r.m_lowest; ++q)
					r.at(q) = 0.0;
				for (int q = r.m_highest + 1; q <= p; ++q)
					r.at(q) = 0.0;
				r.m_lowest = p < r.m_lowest ? p : r.m_lowest;
				r.m_highest = p > r.m_highest ? p : r.m_highest;
			}
			r.at(p) += sign * o.at(p);
		}
		return r;
	}

	std::array<double, Size> m_c{};
	int m_lowest = 1;
	int m_highest = 0;
};

}  // namespace ruckig
