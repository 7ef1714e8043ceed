#pragma once

#include "Source/MotionPlanning/GLCollocationData.h"
#include "Source/MotionPlanning/IntervalPartitionXd.h"

#include <Eigen/Core>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning {

/// A piecewise polynomial from a time interval to R^dim: of degree nglp - 1 on
/// every sub-interval of its partition, stored by its values at the nglp
/// Legendre-Gauss-Lobatto points of each sub-interval.
///
/// Value layout, shared by every operator of the library: coordinate c of node k
/// of sub-interval i is at index (i*nglp + k)*dim + c. The value at an interior
/// break point is stored twice (last node on the left, first node on the right);
/// the copies agree only where continuity has been imposed.
///
/// The checked element accessors log a warning and return nothing for an index
/// out of range. A polynomial is used by one thread at a time.
class Polynomial
{
public:
	template <typename Scalar>
	class Cursor;
	using iterator = Cursor<double>;
	using citerator = Cursor<const double>;
	using Segment = Eigen::Map<Eigen::VectorXd>;
	using ConstSegment = Eigen::Map<const Eigen::VectorXd>;
	using StridedSegment = Eigen::Map<Eigen::VectorXd, 0, Eigen::InnerStride<>>;
	using ConstStridedSegment = Eigen::Map<const Eigen::VectorXd, 0, Eigen::InnerStride<>>;

	Polynomial(const IntervalPartitionXd& partition, std::size_t nglp, std::size_t dim);
	/// Zeros on [0, 2*nIntervals] cut into sub-intervals of length 2.
	Polynomial(std::size_t nIntervals, std::size_t nglp, std::size_t dim);
	Polynomial(const Polynomial& other);
	/// The source keeps no values and may only be destroyed or assigned to.
	Polynomial(Polynomial&& other) noexcept;
	Polynomial& operator=(const Polynomial& other);
	/// A copy: the source stays usable.
	Polynomial& operator=(Polynomial&& other);
	~Polynomial() = default;

	const Interval& interval() const { return partition.interval(); }
	const IntervalPartitionXd& intervalPartition() const { return partition; }
	/// Changing lengths here moves the times of the stored values, not the values.
	IntervalPartitionXd& intervalPartition() { return partition; }
	/// The n lengths, then every value in storage order.
	Eigen::VectorXd intervalPartitionAndValues() const;

	std::size_t codomainDimension() const { return dimension; }
	std::size_t numberOfPoints() const { return partition.size() * numberOfGLPoints(); }
	std::size_t numberOfGLPoints() const { return static_cast<std::size_t>(collocation->points.size()); }
	std::size_t degree() const { return numberOfGLPoints() - 1; }
	std::shared_ptr<const Collocation::GLCollocationData> collocationData() const { return collocation; }

	/// The time of every node in point order.
	Eigen::VectorXd domainPoints() const;
	Eigen::VectorXd domainBreakPoints() const { return partition.breakPoints(); }

	ConstSegment initialPoint() const;
	Segment initialPoint();
	ConstSegment finalPoint() const;
	Segment finalPoint();

	/// The value at t (left sub-interval at a break point); false outside the domain, out untouched.
	bool value(double t, Eigen::Ref<Eigen::VectorXd> out) const;
	std::optional<Eigen::VectorXd> value(double t) const;
	/// Value and time derivative at t.
	bool valueAndDiff(double t, Eigen::Ref<Eigen::VectorXd> value, Eigen::Ref<Eigen::VectorXd> diff) const;
	std::optional<Eigen::VectorXd> diff(double t) const;
	/// Each sub-interval differentiated on its own, so both junction copies keep their side's derivative.
	Polynomial derivative(std::size_t order) const;
	/// Values and sub-interval lengths both within the threshold (lInfErrorAreEqual).
	bool isApproxPol(const Polynomial& other, double threshold) const;
	/// The initial point, the left junction points of sub-intervals 0 .. n-2, the final point.
	std::vector<Eigen::VectorXd> waypoints() const;

	std::optional<ConstSegment> point(std::size_t p) const;
	std::optional<Segment> point(std::size_t p);
	std::optional<ConstSegment> pointInInterval(std::size_t k, std::size_t i) const;
	std::optional<Segment> pointInInterval(std::size_t k, std::size_t i);
	std::optional<ConstSegment> intervalSegment(std::size_t i) const;
	std::optional<Segment> intervalSegment(std::size_t i);
	/// Last node of sub-interval j (j < n).
	std::optional<ConstSegment> leftJunctionPoint(std::size_t j) const;
	std::optional<Segment> leftJunctionPoint(std::size_t j);
	/// First node of sub-interval j + 1 (j < n - 1).
	std::optional<ConstSegment> rightJunctionPoint(std::size_t j) const;
	std::optional<Segment> rightJunctionPoint(std::size_t j);
	/// The nglp values of coordinate c in sub-interval i.
	std::optional<ConstStridedSegment> coordinateGLPointsInInterval(std::size_t c, std::size_t i) const;
	std::optional<StridedSegment> coordinateGLPointsInInterval(std::size_t c, std::size_t i);
	/// As coordinateGLPointsInInterval without any check: i < n and c < dim are the caller's to respect.
	std::optional<ConstStridedSegment> glPointsAtIntervalOfCoordinate(std::size_t i, std::size_t c) const;
	std::optional<StridedSegment> glPointsAtIntervalOfCoordinate(std::size_t i, std::size_t c);

	iterator begin();
	iterator end();
	citerator begin() const;
	citerator end() const;

	/// Values uniform on [-1, 1] from the C library's rand.
	static Polynomial random(const IntervalPartitionXd& partition, std::size_t nglp, std::size_t dim);
	static Polynomial random(std::size_t nIntervals, std::size_t nglp, std::size_t dim);
	/// Every point equal to v (dim entries).
	static Polynomial constant(
		const IntervalPartitionXd& partition, std::size_t nglp, std::size_t dim, const Eigen::Ref<const Eigen::VectorXd>& v);
	/// Point p = f(time of point p), one call per point.
	static Polynomial fromFunction(
		const IntervalPartitionXd& partition, std::size_t nglp, std::size_t dim, const std::function<Eigen::VectorXd(double)>& f);

private:
	void pointViewsAtStorage();
	std::size_t valueIndex(std::size_t point) const { return point * dimension; }
	/// Value and derivative (in time) at canonical coordinate s of sub-interval i.
	void valueAt(std::size_t i, double s, Eigen::Ref<Eigen::VectorXd> out) const;
	void diffAt(std::size_t i, double s, Eigen::Ref<Eigen::VectorXd> out) const;
	friend class PolynomialSampler;

	std::vector<double> storage;

public:
	Eigen::Map<Eigen::VectorXd> values;
	Eigen::Map<const Eigen::VectorXd> constValues;

private:
	IntervalPartitionXd partition;
	std::shared_ptr<const Collocation::GLCollocationData> collocation;
	std::size_t dimension;
};

/// Cursor over the points of a polynomial: dereferencing gives the dim values of
/// the current point. Comparison looks at the point index only.
template <typename Scalar>
class Polynomial::Cursor
{
public:
	using View = std::conditional_t<std::is_const_v<Scalar>, Eigen::Map<const Eigen::VectorXd>, Eigen::Map<Eigen::VectorXd>>;

	Cursor(Scalar* data, std::size_t dim, std::ptrdiff_t index)
		: data(data)
		, dim(dim)
		, index(index)
	{}

	View operator*() const { return View(data + static_cast<std::ptrdiff_t>(dim) * index, static_cast<Eigen::Index>(dim)); }
	std::optional<View> operator->() const { return **this; }
	View operator[](std::ptrdiff_t n) const { return *(*this + n); }

	Cursor& operator++()
	{
		++index;
		return *this;
	}
	Cursor operator++(int)
	{
		Cursor before = *this;
		++index;
		return before;
	}
	Cursor& operator--()
	{
		--index;
		return *this;
	}
	Cursor operator--(int)
	{
		Cursor before = *this;
		--index;
		return before;
	}
	Cursor operator+(std::ptrdiff_t n) const { return Cursor(data, dim, index + n); }
	Cursor operator-(std::ptrdiff_t n) const { return Cursor(data, dim, index - n); }
	std::ptrdiff_t operator-(const Cursor& other) const { return index - other.index; }

	bool operator==(const Cursor& other) const { return index == other.index; }
	bool operator!=(const Cursor& other) const { return index != other.index; }
	bool operator<(const Cursor& other) const { return index < other.index; }
	bool operator>(const Cursor& other) const { return index > other.index; }
	bool operator<=(const Cursor& other) const { return index <= other.index; }
	bool operator>=(const Cursor& other) const { return index >= other.index; }

private:
	Scalar* data;
	std::size_t dim;
	std::ptrdiff_t index;
};

/// Projection of q onto polynomials with m points per sub-interval, on q's
/// partition: exact for m >= q's nglp, the interpolant at the new nodes otherwise.
Polynomial projectOnPolynomialsOfOtherNglp(const Polynomial& q, std::size_t m);

}  // namespace Kestrova::Robotics::MotionPlanning
