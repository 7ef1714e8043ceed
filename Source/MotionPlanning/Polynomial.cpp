/*
 * Piecewise polynomial stored by its values at collocation points. storage holds interval after
 * interval, each with nglp points, each point holding dim coordinates; values and constValues are
 * Eigen maps over that buffer. Because a map cannot follow a reallocated buffer, every constructor
 * and assignment calls pointViewsAtStorage after storage changes. Evaluation at a time t asks the
 * partition for the interval and the canonical parameter, then evaluates each coordinate's
 * Lagrange interpolant from the shared collocation data, scaling derivatives by the interval
 * length. Indexed accessors log a warning and return an empty optional when an index is out of
 * range.
 */
#include "Source/MotionPlanning/Polynomial.h"

#include "Host/Core/Log.h"
#include "Source/Common/Common.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

namespace Kestrova::Robotics::MotionPlanning {
namespace {

constexpr double randomScale = 2147483647.0;

// The text is logged only when the logger accepts warnings on the empty channel.
void warn(const std::string& text)
{
	if (Log::isAccepted(Log::Warning, ""))
	{
		Log::log(Log::Warning, "", text);
	}
}

// For example, 3 intervals of 4 points in dimension 2 give 24 values.
std::size_t valueCount(std::size_t n, std::size_t nglp, std::size_t dim)
{
	return n * nglp * dim;
}

}  // namespace

Polynomial::Polynomial(const IntervalPartitionXd& partition, std::size_t nglp, std::size_t dim)
	: storage(valueCount(partition.size(), nglp, dim), 0.0)
	, values(nullptr, 0)
	, constValues(nullptr, 0)
	, partition(partition)
	, collocation(Collocation::collocationData(nglp))
	, dimension(dim)
{
	// The maps were built over null, so they must be aimed at the new buffer.
	pointViewsAtStorage();
}

Polynomial::Polynomial(std::size_t nIntervals, std::size_t nglp, std::size_t dim)
	: Polynomial(IntervalPartitionXd(0.0, 2.0 * static_cast<double>(nIntervals), static_cast<int>(nIntervals)), nglp, dim)
{}

Polynomial::Polynomial(const Polynomial& other)
	: storage(other.storage)
	, values(nullptr, 0)
	, constValues(nullptr, 0)
	, partition(other.partition)
	, collocation(other.collocation)
	, dimension(other.dimension)
{
	// The maps are not copied from other, since those would point into other's buffer.
	pointViewsAtStorage();
}

Polynomial::Polynomial(Polynomial&& other) noexcept
	: storage(std::move(other.storage))
	, values(nullptr, 0)
	, constValues(nullptr, 0)
	, partition(std::move(other.partition))
	, collocation(other.collocation)
	, dimension(other.dimension)
{
	// The source is left empty and its maps are re-aimed at null, so they no longer alias the
	// buffer moved here.
	other.storage.clear();
	other.pointViewsAtStorage();
	pointViewsAtStorage();
}

Polynomial& Polynomial::operator=(const Polynomial& other)
{
	if (this != &other)
	{
		storage = other.storage;
		partition = other.partition;
		collocation = other.collocation;
		dimension = other.dimension;
		// Assigning storage may reallocate, so the maps are re-aimed after it.
		pointViewsAtStorage();
	}
	return *this;
}

Polynomial& Polynomial::operator=(Polynomial&& other)
{
	// Moving is done as a copy, so the source keeps its values and its views stay valid.
	return *this = static_cast<const Polynomial&>(other);
}

void Polynomial::pointViewsAtStorage()
{
	const auto size = static_cast<Eigen::Index>(storage.size());
	// Empty storage gives a null map of size zero rather than relying on data() of an empty
	// vector.
	double* data = storage.empty() ? nullptr : storage.data();
	// Placement new rebuilds each map in place, because assigning an Eigen::Map copies values
	// instead of re-pointing it.
	new (&values) Eigen::Map<Eigen::VectorXd>(data, size);
	new (&constValues) Eigen::Map<const Eigen::VectorXd>(data, size);
}

Eigen::VectorXd Polynomial::intervalPartitionAndValues() const
{
	const auto n = static_cast<Eigen::Index>(partition.size());
	// The interval lengths come first, then every value; 2 intervals and 10 values give 12
	// entries.
	Eigen::VectorXd result(n + constValues.size());
	result.head(n) = partition.constSubIntervalLengths;
	result.tail(constValues.size()) = constValues;
	return result;
}

Eigen::VectorXd Polynomial::domainPoints() const
{
	const std::size_t nglp = numberOfGLPoints();
	Eigen::VectorXd times(static_cast<Eigen::Index>(numberOfPoints()));
	double a = partition.interval().leftLimit();
	for (std::size_t i = 0; i < partition.size(); ++i)
	{
		const double b = a + partition.constSubIntervalLengths[static_cast<Eigen::Index>(i)];
		for (std::size_t k = 0; k < nglp; ++k)
		{
			// Nodes on [-1, 1] are mapped affinely onto [a, b]; with a = 0 and b = 2, node 0 lands
			// at time 1.
			times[static_cast<Eigen::Index>(i * nglp + k)] =
				(collocation->points[static_cast<Eigen::Index>(k)] + 1.0) * 0.5 * (b - a) + a;
		}
		// The intervals are laid end to end, starting from the partition's left limit.
		a = b;
	}
	return times;
}

Polynomial::ConstSegment Polynomial::initialPoint() const
{
	return ConstSegment(storage.data(), static_cast<Eigen::Index>(dimension));
}

Polynomial::Segment Polynomial::initialPoint()
{
	return Segment(storage.data(), static_cast<Eigen::Index>(dimension));
}

Polynomial::ConstSegment Polynomial::finalPoint() const
{
	// At least one point is needed, otherwise numberOfPoints() - 1 wraps around.
	return ConstSegment(storage.data() + valueIndex(numberOfPoints() - 1), static_cast<Eigen::Index>(dimension));
}

Polynomial::Segment Polynomial::finalPoint()
{
	return Segment(storage.data() + valueIndex(numberOfPoints() - 1), static_cast<Eigen::Index>(dimension));
}

void Polynomial::valueAt(std::size_t i, double s, Eigen::Ref<Eigen::VectorXd> out) const
{
	const auto nglp = static_cast<Eigen::Index>(numberOfGLPoints());
	// Interval i starts at i * nglp * dim, and coordinate c is read with stride dim across its
	// nglp points.
	const double* first = storage.data() + i * static_cast<std::size_t>(nglp) * dimension;
	for (std::size_t c = 0; c < dimension; ++c)
	{
		const ConstStridedSegment coordinate(first + c, nglp, Eigen::InnerStride<>(static_cast<Eigen::Index>(dimension)));
		out[static_cast<Eigen::Index>(c)] = collocation->lagrangePolynomialEvaluation(coordinate, s);
	}
}

void Polynomial::diffAt(std::size_t i, double s, Eigen::Ref<Eigen::VectorXd> out) const
{
	const double length = partition.constSubIntervalLengths[static_cast<Eigen::Index>(i)];
	const auto nglp = static_cast<Eigen::Index>(numberOfGLPoints());
	const double* first = storage.data() + i * static_cast<std::size_t>(nglp) * dimension;
	for (std::size_t c = 0; c < dimension; ++c)
	{
		const ConstStridedSegment coordinate(first + c, nglp, Eigen::InnerStride<>(static_cast<Eigen::Index>(dimension)));
		const double d = collocation->lagrangePolynomialDerivativeEvaluation(coordinate, s);
		// The derivative in the canonical parameter is scaled by 2 / length to give a time
		// derivative; a length of 0.5 multiplies it by 4.
		out[static_cast<Eigen::Index>(c)] = (d + d) / length;
	}
}

bool Polynomial::value(double t, Eigen::Ref<Eigen::VectorXd> out) const
{
	const auto location = partition.indexAndCanonicValue(t);
	// Outside the partition the optional is empty: the call returns false and out is left
	// untouched.
	if (!location)
	{
		return false;
	}
	valueAt(location->second, location->first, out);
	return true;
}

std::optional<Eigen::VectorXd> Polynomial::value(double t) const
{
	Eigen::VectorXd out(static_cast<Eigen::Index>(dimension));
	if (!value(t, out))
	{
		return std::nullopt;
	}
	return out;
}

bool Polynomial::valueAndDiff(double t, Eigen::Ref<Eigen::VectorXd> valueOut, Eigen::Ref<Eigen::VectorXd> diffOut) const
{
	const auto location = partition.indexAndCanonicValue(t);
	if (!location)
	{
		return false;
	}
	valueAt(location->second, location->first, valueOut);
	diffAt(location->second, location->first, diffOut);
	return true;
}

std::optional<Eigen::VectorXd> Polynomial::diff(double t) const
{
	Eigen::VectorXd valueOut(static_cast<Eigen::Index>(dimension));
	Eigen::VectorXd diffOut(static_cast<Eigen::Index>(dimension));
	// The value is computed along with the derivative and then discarded.
	if (!valueAndDiff(t, valueOut, diffOut))
	{
		return std::nullopt;
	}
	return diffOut;
}

Polynomial Polynomial::derivative(std::size_t order) const
{
	// The copy keeps the partition and layout, so order 0 returns it unchanged.
	Polynomial result(*this);
	if (order == 0)
	{
		return result;
	}
	const Collocation::RowMajorMatrix D = collocation->derivativeMatrix(order);
	const auto nglp = static_cast<Eigen::Index>(numberOfGLPoints());
	const auto stride = Eigen::InnerStride<>(static_cast<Eigen::Index>(dimension));
	for (std::size_t i = 0; i < partition.size(); ++i)
	{
		// By the chain rule each order contributes 2 / length; a length of 0.5 with order 2 gives
		// a factor of 16.
		const double scale =
			std::pow(2.0 / partition.constSubIntervalLengths[static_cast<Eigen::Index>(i)], static_cast<double>(order));
		const std::size_t offset = i * static_cast<std::size_t>(nglp) * dimension;
		for (std::size_t c = 0; c < dimension; ++c)
		{
			const ConstStridedSegment source(storage.data() + offset + c, nglp, stride);
			StridedSegment target(result.storage.data() + offset + c, nglp, stride);
			target = scale * (D * source);
		}
	}
	return result;
}

bool Polynomial::isApproxPol(const Polynomial& other, double threshold) const
{
	// A size mismatch is rejected first, because the elementwise comparison needs equal sizes.
	if (constValues.size() != other.constValues.size() || partition.size() != other.partition.size())
	{
		return false;
	}
	return lInfErrorAreEqual(constValues, other.constValues, threshold) &&
		lInfErrorAreEqual(partition.constSubIntervalLengths, other.partition.constSubIntervalLengths, threshold);
}

std::vector<Eigen::VectorXd> Polynomial::waypoints() const
{
	std::vector<Eigen::VectorXd> result;
	result.reserve(partition.size() + 1);
	result.emplace_back(initialPoint());
	// The waypoints are the first point, the last point of every interval but the last, and the
	// final point; 3 intervals give 4 waypoints.
	for (std::size_t j = 0; j + 1 < partition.size(); ++j)
	{
		result.emplace_back(*leftJunctionPoint(j));
	}
	result.emplace_back(finalPoint());
	return result;
}

std::optional<Polynomial::ConstSegment> Polynomial::point(std::size_t p) const
{
	// An out-of-range index logs a warning and returns an empty optional instead of reading past
	// storage.
	if (p >= numberOfPoints())
	{
		warn("Polynomial::point, cannot access to index " + std::to_string(p));
		return std::nullopt;
	}
	return ConstSegment(storage.data() + valueIndex(p), static_cast<Eigen::Index>(dimension));
}

std::optional<Polynomial::Segment> Polynomial::point(std::size_t p)
{
	if (p >= numberOfPoints())
	{
		warn("Polynomial::point, cannot access to index " + std::to_string(p));
		return std::nullopt;
	}
	return Segment(storage.data() + valueIndex(p), static_cast<Eigen::Index>(dimension));
}

std::optional<Polynomial::ConstSegment> Polynomial::pointInInterval(std::size_t k, std::size_t i) const
{
	if (k >= numberOfGLPoints() || i >= partition.size())
	{
		warn("Cannot access to the left junction point " + std::to_string(k) + "at interval " + std::to_string(i));
		return std::nullopt;
	}
	// Point k of interval i is global point i * nglp + k.
	return ConstSegment(storage.data() + valueIndex(i * numberOfGLPoints() + k), static_cast<Eigen::Index>(dimension));
}

std::optional<Polynomial::Segment> Polynomial::pointInInterval(std::size_t k, std::size_t i)
{
	if (k >= numberOfGLPoints() || i >= partition.size())
	{
		warn("Cannot access to the left junction point " + std::to_string(k) + "at interval " + std::to_string(i));
		return std::nullopt;
	}
	return Segment(storage.data() + valueIndex(i * numberOfGLPoints() + k), static_cast<Eigen::Index>(dimension));
}

std::optional<Polynomial::ConstSegment> Polynomial::intervalSegment(std::size_t i) const
{
	if (i >= partition.size())
	{
		warn("Cannot access to  interval " + std::to_string(i));
		return std::nullopt;
	}
	// An interval's values form one contiguous block of nglp * dim entries.
	const std::size_t length = numberOfGLPoints() * dimension;
	return ConstSegment(storage.data() + i * length, static_cast<Eigen::Index>(length));
}

std::optional<Polynomial::Segment> Polynomial::intervalSegment(std::size_t i)
{
	if (i >= partition.size())
	{
		warn("Cannot access to  interval " + std::to_string(i));
		return std::nullopt;
	}
	const std::size_t length = numberOfGLPoints() * dimension;
	return Segment(storage.data() + i * length, static_cast<Eigen::Index>(length));
}

std::optional<Polynomial::ConstSegment> Polynomial::leftJunctionPoint(std::size_t j) const
{
	if (j >= partition.size())
	{
		warn("Cannot access to the left junction point " + std::to_string(j));
		return std::nullopt;
	}
	// The last point of interval j is at global index (j + 1) * nglp - 1; with nglp 4 and j 0 that
	// is point 3.
	return ConstSegment(storage.data() + valueIndex((j + 1) * numberOfGLPoints() - 1), static_cast<Eigen::Index>(dimension));
}

std::optional<Polynomial::Segment> Polynomial::leftJunctionPoint(std::size_t j)
{
	if (j >= partition.size())
	{
		warn("Cannot access to the left junction point " + std::to_string(j));
		return std::nullopt;
	}
	return Segment(storage.data() + valueIndex((j + 1) * numberOfGLPoints() - 1), static_cast<Eigen::Index>(dimension));
}

std::optional<Polynomial::ConstSegment> Polynomial::rightJunctionPoint(std::size_t j) const
{
	// The right junction is the first point of interval j + 1, so the last interval has none.
	if (j + 1 >= partition.size())
	{
		warn("Cannot access to the left junction point " + std::to_string(j));
		return std::nullopt;
	}
	return ConstSegment(storage.data() + valueIndex((j + 1) * numberOfGLPoints()), static_cast<Eigen::Index>(dimension));
}

std::optional<Polynomial::Segment> Polynomial::rightJunctionPoint(std::size_t j)
{
	if (j + 1 >= partition.size())
	{
		warn("Cannot access to the left junction point " + std::to_string(j));
		return std::nullopt;
	}
	return Segment(storage.data() + valueIndex((j + 1) * numberOfGLPoints()), static_cast<Eigen::Index>(dimension));
}

std::optional<Polynomial::ConstStridedSegment> Polynomial::coordinateGLPointsInInterval(std::size_t c, std::size_t i) const
{
	// In this const form, a bad coordinate returns empty without a warning; only intervalSegment
	// warns.
	if (c >= dimension || !intervalSegment(i))
	{
		return std::nullopt;
	}
	return glPointsAtIntervalOfCoordinate(i, c);
}

std::optional<Polynomial::StridedSegment> Polynomial::coordinateGLPointsInInterval(std::size_t c, std::size_t i)
{
	if (c >= dimension)
	{
		warn("Cannot access to coordiate " + std::to_string(c) + " dimension is " + std::to_string(dimension));
		return std::nullopt;
	}
	if (!intervalSegment(i))
	{
		return std::nullopt;
	}
	return glPointsAtIntervalOfCoordinate(i, c);
}

std::optional<Polynomial::ConstStridedSegment> Polynomial::glPointsAtIntervalOfCoordinate(std::size_t i, std::size_t c) const
{
	// There is no bounds check here; both callers check c and i first.
	return ConstStridedSegment(storage.data() + i * numberOfGLPoints() * dimension + c,
		static_cast<Eigen::Index>(numberOfGLPoints()), Eigen::InnerStride<>(static_cast<Eigen::Index>(dimension)));
}

std::optional<Polynomial::StridedSegment> Polynomial::glPointsAtIntervalOfCoordinate(std::size_t i, std::size_t c)
{
	return StridedSegment(storage.data() + i * numberOfGLPoints() * dimension + c, static_cast<Eigen::Index>(numberOfGLPoints()),
		Eigen::InnerStride<>(static_cast<Eigen::Index>(dimension)));
}

Polynomial::iterator Polynomial::begin()
{
	// The iterator steps dim values per point, and end lies numberOfPoints() points past begin.
	return iterator(values.data(), dimension, 0);
}

Polynomial::iterator Polynomial::end()
{
	return iterator(values.data(), dimension, static_cast<std::ptrdiff_t>(numberOfPoints()));
}

Polynomial::citerator Polynomial::begin() const
{
	return citerator(constValues.data(), dimension, 0);
}

Polynomial::citerator Polynomial::end() const
{
	return citerator(constValues.data(), dimension, static_cast<std::ptrdiff_t>(numberOfPoints()));
}

Polynomial Polynomial::random(const IntervalPartitionXd& partition, std::size_t nglp, std::size_t dim)
{
	Polynomial result(partition, nglp, dim);
	for (double& value : result.storage)
	{
		// A draw r becomes 2r / randomScale - 1, so r = 0 gives -1.
		value = 2.0 * static_cast<double>(std::rand()) / randomScale - 1.0;
	}
	return result;
}

Polynomial Polynomial::random(std::size_t nIntervals, std::size_t nglp, std::size_t dim)
{
	Polynomial result(nIntervals, nglp, dim);
	for (double& value : result.storage)
	{
		value = 2.0 * static_cast<double>(std::rand()) / randomScale - 1.0;
	}
	return result;
}

Polynomial Polynomial::constant(
	const IntervalPartitionXd& partition, std::size_t nglp, std::size_t dim, const Eigen::Ref<const Eigen::VectorXd>& v)
{
	Polynomial result(partition, nglp, dim);
	// Each point is a map of dim entries, so v must have dim entries.
	for (Eigen::Map<Eigen::VectorXd> point : result)
	{
		point = v;
	}
	return result;
}

Polynomial Polynomial::fromFunction(
	const IntervalPartitionXd& partition, std::size_t nglp, std::size_t dim, const std::function<Eigen::VectorXd(double)>& f)
{
	Polynomial result(partition, nglp, dim);
	// f is sampled at every collocation time, and point p gets f(times[p]), which must have dim
	// entries.
	const Eigen::VectorXd times = result.domainPoints();
	for (Eigen::Index p = 0; p < times.size(); ++p)
	{
		result.values.segment(p * static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim)) = f(times[p]);
	}
	return result;
}

Polynomial projectOnPolynomialsOfOtherNglp(const Polynomial& q, std::size_t m)
{
	// Same partition and dimension, with m points per interval. Each coordinate is resampled by
	// evaluating the source interpolant at the new canonical nodes, so interval lengths need no
	// scaling.
	Polynomial result(q.intervalPartition(), m, q.codomainDimension());
	const Eigen::VectorXd& nodes = result.collocationData()->points;
	const auto sourceCollocation = q.collocationData();
	for (std::size_t i = 0; i < q.intervalPartition().size(); ++i)
	{
		for (std::size_t c = 0; c < q.codomainDimension(); ++c)
		{
			const auto source = *q.glPointsAtIntervalOfCoordinate(i, c);
			auto target = *result.glPointsAtIntervalOfCoordinate(i, c);
			for (std::size_t k = 0; k < m; ++k)
			{
				target[static_cast<Eigen::Index>(k)] =
					sourceCollocation->lagrangePolynomialEvaluation(source, nodes[static_cast<Eigen::Index>(k)]);
			}
		}
	}
	return result;
}

}  // namespace Kestrova::Robotics::MotionPlanning
