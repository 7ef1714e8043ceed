/*
 * Tests the differentiable operators on the variable vector, which holds n lengths followed by the
 * values. Each operator is put behind VectorToPolynomial, and sometimes followed by
 * PolynomialToVector, so its full Jacobian, including the length columns, can be compared with
 * finite differences. Focused tests then cover the rejection of tiny or non-finite lengths and the
 * closed form of Derivative's length columns. They also cover point operators on a polynomial they
 * reproduce exactly, a continuity error with no rows, and a conversion round trip. The shared
 * constants fix 3 sub-intervals, 4 points and dimension 2, so the usual variable vector has 3 + 24
 * entries.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionComposition.h"
#include "Source/MotionPlanning/Optimization/Interval/Length.h"
#include "Source/MotionPlanning/Optimization/Interval/VectorToIntervalPartition.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolation.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolationWithVariableWaypoints.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/ContinuityError.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/Derivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/ExecutionTime.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/Integral.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/L2Norm.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PartitionAndWaypointsConversions.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PointDerivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PointValue.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PolynomialToVector.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PolynomialWithPartitionToVectorOfCoefficients.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/SobolevSemiNorm.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/VectorToPolynomial.h"
#include "Tests/Source/MotionPlanningPartitions/PartitionTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition;
using PartitionTestSupport::randomLengths;
using PartitionTestSupport::randomVariables;
using VectorComposition = AbstractFunctionComposition<Eigen::VectorXd, Eigen::VectorXd>;
using ScalarComposition = AbstractFunctionComposition<Eigen::VectorXd, double>;

namespace {

constexpr std::uint64_t n = 3;
constexpr std::uint64_t nglp = 4;
constexpr std::uint64_t dim = 2;
// 3 * 4 * 2 = 24 values follow the 3 lengths.
constexpr std::uint64_t nValues = n * nglp * dim;

/// A composition of the given stages, the first applied first.
template <typename Composition>
std::unique_ptr<Composition> chain(std::vector<std::unique_ptr<AbstractFunctionBase>> stages)
{
	auto composition = std::make_unique<Composition>();
	for (auto& stage : stages)
	{
		// Each stage's ownership moves into the composition, in the order listed.
		composition->push_back(std::move(stage));
	}
	return composition;
}

// The composition type picks a vector or scalar output. d is the dimension of the polynomial. Set
// flatten when op yields a polynomial, so the result ends in a vector the finite-difference check
// can use.
template <typename Composition = VectorComposition>
std::unique_ptr<Composition> onVariables(std::unique_ptr<AbstractFunctionBase> op, std::uint64_t d = dim, bool flatten = false)
{
	std::vector<std::unique_ptr<AbstractFunctionBase>> stages;
	stages.push_back(std::make_unique<VectorToPolynomial>(n, nglp, d));
	stages.push_back(std::move(op));
	if (flatten)
	{
		stages.push_back(std::make_unique<PolynomialToVector>(n, nglp, d));
	}
	return chain<Composition>(std::move(stages));
}

std::vector<Eigen::VectorXd> testWaypoints()
{
	// Four waypoints give 3 sub-intervals, matching the n lengths VectorToIntervalPartition(n)
	// produces.
	return {Eigen::Vector2d(0, 0), Eigen::Vector2d(1, 2), Eigen::Vector2d(3, 1), Eigen::Vector2d(2, -1)};
}

Polynomial polynomialOf(const Eigen::VectorXd& x, std::uint64_t d = dim)
{
	// A false return from VectorToPolynomial, for example on a rejected length, fails the test,
	// and p is returned anyway.
	Polynomial p(n, nglp, d);
	EXPECT_TRUE(VectorToPolynomial(n, nglp, d).value(x, p));
	return p;
}

}  // namespace

// The analytic Jacobian of every operator, its length columns included, agrees
// with finite differences at random lengths in [0.5, 2].
TEST(VariablePartitionOperatorsTest, JacobiansMatchFiniteDifferencesAtRandomLengths)
{
	using Function = AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>;
	// Each case pairs a name for the trace with a factory for the function under test and a
	// generator for points in its domain.
	struct Case
	{
		std::string name;
		std::function<std::unique_ptr<Function>()> make;
		std::function<Eigen::VectorXd()> point;
	};
	// Points for dimension-2 operators have 3 lengths and 24 values. Points for the scalar
	// Integral case have 3 lengths and 12 values, since its polynomial has dimension 1.
	const auto onValues = [] { return randomVariables(n, nValues); };
	const auto onScalarValues = [] { return randomVariables(n, n * nglp); };
	const std::vector<Case> cases{
		{"Derivative0", [] { return onVariables(std::make_unique<Derivative>(n, nglp, dim, 0), dim, true); }, onValues},
		{"Derivative1", [] { return onVariables(std::make_unique<Derivative>(n, nglp, dim, 1), dim, true); }, onValues},
		{"Derivative3", [] { return onVariables(std::make_unique<Derivative>(n, nglp, dim, 3), dim, true); }, onValues},
		{"ContinuityError", [] { return onVariables(std::make_unique<ContinuityError>(n, nglp, dim, 2)); }, onValues},
		{"InitialPoint", [] { return onVariables(std::make_unique<InitialPoint>(n, nglp, dim)); }, onValues},
		{"FinalPoint", [] { return onVariables(std::make_unique<FinalPoint>(n, nglp, dim)); }, onValues},
		{"LeftJunctionPoint", [] { return onVariables(std::make_unique<LeftJunctionPoint>(n, nglp, dim, 1)); }, onValues},
		{"InitialPointDerivative", [] { return onVariables(std::make_unique<InitialPointDerivative>(n, nglp, dim, 2)); },
			onValues},
		{"FinalPointDerivative", [] { return onVariables(std::make_unique<FinalPointDerivative>(n, nglp, dim, 1)); }, onValues},
		{"PolynomialToVector", [] { return onVariables(std::make_unique<PolynomialToVector>(n, nglp, dim)); }, onValues},
		{"Coefficients",
			[] { return onVariables(std::make_unique<PolynomialWithPartitionToVectorOfCoefficients>(n, nglp, dim)); }, onValues},
		{"Integral", [] { return onVariables<ScalarComposition>(std::make_unique<Integral>(n, nglp), 1); }, onScalarValues},
		{"ExecutionTime", [] { return onVariables<ScalarComposition>(std::make_unique<ExecutionTime>(n, nglp, dim)); }, onValues},
		{"L2Norm", [] { return onVariables<ScalarComposition>(std::make_unique<L2Norm>(n, nglp, dim)); }, onValues},
		{"SobolevSemiNorm",
			[] {
				// Three (double, order) pairs cover derivative orders 0, 1 and 2. Order 2
				// exercises the length scaling of a second derivative.
				return onVariables<ScalarComposition>(std::make_unique<SobolevSemiNorm>(
					n, nglp, dim, std::vector<std::pair<double, std::uint64_t>>{{1.0, 0}, {0.5, 1}, {0.25, 2}}));
			},
			onValues},
		{"Length",
			[] {
				std::vector<std::unique_ptr<AbstractFunctionBase>> stages;
				// Length acts on the partition alone, so the domain is just the 3 lengths.
				stages.push_back(std::make_unique<Interval::VectorToIntervalPartition>(n));
				stages.push_back(std::make_unique<Interval::Length>(n));
				return chain<ScalarComposition>(std::move(stages));
			},
			[] { return randomLengths(n); }},
		{"BSplineInterpolation",
			[] {
				std::vector<std::unique_ptr<AbstractFunctionBase>> stages;
				stages.push_back(std::make_unique<Interval::VectorToIntervalPartition>(n));
				// Four fixed waypoints are interpolated with 6 points per sub-interval. The output
				// is flattened with the same 6, so the whole Jacobian is taken with respect to the
				// lengths.
				stages.push_back(std::make_unique<BSplineInterpolation>(testWaypoints(), 6));
				stages.push_back(std::make_unique<PolynomialToVector>(n, 6, dim));
				return chain<VectorComposition>(std::move(stages));
			},
			[] { return randomLengths(n); }},
		{"BSplineInterpolationWithVariableWaypoints",
			[] {
				// Waypoints 0 and 3 are held fixed, and the two middle ones come from the variable
				// vector.
				const BSplineInterpolationWithVariableWaypoints::FixedWaypoints fixed{
					{0, testWaypoints()[0]}, {3, testWaypoints()[3]}};
				std::vector<std::unique_ptr<AbstractFunctionBase>> stages;
				// This stage splits x into 3 lengths and 2 free waypoints of dimension 2. The
				// interpolation then sees n + 1 = 4 waypoints with 4 points per sub-interval.
				stages.push_back(std::make_unique<VectorToIntervalPartitionAndWaypointsVector>(n, 2, dim));
				stages.push_back(std::make_unique<BSplineInterpolationWithVariableWaypoints>(n + 1, fixed, 4));
				stages.push_back(std::make_unique<PolynomialToVector>(n, 4, dim));
				return chain<VectorComposition>(std::move(stages));
			},
			[] {
				// 3 + 2 * 2 = 7 entries: the lengths, then the coordinates of the two free
				// waypoints.
				Eigen::VectorXd x(n + 2 * dim);
				x << randomLengths(n), Eigen::VectorXd::Random(2 * dim);
				return x;
			}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::unique_ptr<Function> f = c.make();
		// Three fresh random points per case. ASSERT_EQ returns from the whole test, so a size
		// mismatch also skips the remaining cases.
		for (int trial = 0; trial < 3; ++trial)
		{
			const Eigen::VectorXd x = c.point();
			ASSERT_EQ(x.size(), f->domainDimension());
			EXPECT_TRUE(f->finiteDifferenceDifferentialCheck(x, 1e-4, 1e-6, true)) << "at " << x.transpose();
		}
	}
}

TEST(VariablePartitionOperatorsTest, VectorToPolynomialRefusesLengthsThatAreNotNumbersAbove0001)
{
	// There are 2 sub-intervals, 2 points and dimension 1, so x holds 2 lengths and 4 values.
	const VectorToPolynomial toPolynomial(2, 2, 1);
	struct Case
	{
		double length;
		bool accepted;
	};
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double infinity = std::numeric_limits<double>::infinity();
	// 0.001 itself is refused and the next value above it is accepted, so the limit is a strict
	// lower bound. Negative, NaN and infinite lengths are refused as well.
	for (const Case& c : {Case{0.001, false}, Case{0.0010001, true}, Case{-1.0, false}, Case{nan, false}, Case{infinity, false}})
	{
		SCOPED_TRACE(c.length);
		Log::ScopedCapture capture(Log::Debug);
		Polynomial out(2, 2, 1);
		// The value 7 is a sentinel that shows whether a refused call wrote anything.
		out.values.setConstant(7.0);
		Eigen::VectorXd x(6);
		x << 1.0, c.length, 1, 2, 3, 4;
		EXPECT_EQ(toPolynomial.value(x, out), c.accepted);
		EXPECT_EQ(capture->contains(Log::Error, "", "Cannot have too small interval lenghts"), !c.accepted);
		if (!c.accepted)
		{
			// On refusal the values stay untouched, and the second length reads 2.0 rather than
			// the refused length.
			EXPECT_TRUE((out.values.array() == 7.0).all());
			EXPECT_DOUBLE_EQ(out.intervalPartition().constSubIntervalLengths[1], 2.0);
		}
	}
}

TEST(VariablePartitionOperatorsTest, DerivativeJacobianLengthColumns)
{
	const Eigen::VectorXd x = randomVariables(n, nValues);
	const Polynomial p = polynomialOf(x);
	for (std::uint64_t order : {0u, 2u})
	{
		SCOPED_TRACE(order);
		const Derivative derivative(n, nglp, dim, order);
		Polynomial out(n, nglp, dim);
		// J starts from the sparsity structure, so valueAndDifferential only fills values into the
		// existing pattern.
		SparseMatrix J = derivative.differentialSparsityStructure();
		SparseJacobianRef view(J);
		ASSERT_TRUE(derivative.valueAndDifferential(p, out, view));
		const Eigen::MatrixXd dense(J);
		// Lengths pass through unchanged, so the top-left n-by-n block is the identity.
		EXPECT_TRUE(dense.topLeftCorner(n, n).isIdentity());
		EXPECT_TRUE(out.intervalPartition().isApprox(p.intervalPartition(), 1e-15));
		// Each value of sub-interval k scales with len_k^-order.
		for (Eigen::Index r = 0; r < static_cast<Eigen::Index>(nValues); ++r)
		{
			// There are nglp * dim = 8 values per sub-interval, so, for example, value 10 lies in
			// sub-interval 1.
			const Eigen::Index k = r / static_cast<Eigen::Index>(nglp * dim);
			// Differentiating out = c * len_k^-order with respect to len_k gives -order * out /
			// len_k. For order 0 the expected column is zero and the values equal p's.
			const double expected =
				-static_cast<double>(order) * out.constValues[r] / p.intervalPartition().constSubIntervalLengths[k];
			EXPECT_NEAR(dense(n + r, k), expected, 1e-9 * (1 + std::abs(expected)));
		}
		if (order == 0)
		{
			EXPECT_TRUE(out.constValues.isApprox(p.constValues));
		}
	}
}

TEST(VariablePartitionOperatorsTest, PointOperatorsOnTheirPartition)
{
	// On t -> (t^2, t^3) the operators give the derivatives at the ends and the
	// break points, whatever the lengths.
	const Eigen::VectorXd lengths = randomLengths(n);
	const IntervalPartitionXd partition(0.0, lengths);
	const Polynomial p =
		Polynomial::fromFunction(partition, nglp, dim, [](double t) { return Eigen::Vector2d(t * t, t * t * t); });
	// The partition starts at 0, so the sum of the lengths is the end time.
	const double end = lengths.sum();
	Eigen::VectorXd y(dim);
	Eigen::Ref<Eigen::VectorXd> view(y);

	// The velocity of (t^2, t^3) at t = 0 is (0, 0). The second derivative at the end is (2, 6 *
	// end).
	ASSERT_TRUE(InitialPointDerivative(n, nglp, dim, 1).value(p, view));
	EXPECT_TRUE(y.isZero(1e-12));
	ASSERT_TRUE(FinalPointDerivative(n, nglp, dim, 2).value(p, view));
	EXPECT_TRUE(y.isApprox(Eigen::Vector2d(2, 6 * end), 1e-10));
	// Junction 0 is the right end of the first sub-interval, at t = lengths[0].
	ASSERT_TRUE(LeftJunctionPoint(n, nglp, dim, 0).value(p, view));
	EXPECT_TRUE(y.isApprox(Eigen::Vector2d(std::pow(lengths[0], 2), std::pow(lengths[0], 3)), 1e-12));

	// Order 2 gives orders 0 to 2 at the n - 1 = 2 inner break points in dimension 2, so 12 rows.
	Eigen::VectorXd jumps(dim * (n - 1) * 3);
	Eigen::Ref<Eigen::VectorXd> jumpsView(jumps);
	ASSERT_TRUE(ContinuityError(n, nglp, dim, 2).value(p, jumpsView));
	EXPECT_LT(jumps.cwiseAbs().maxCoeff(), 1e-9);

	// The last left junction is the final point, Jacobian included.
	const Eigen::VectorXd x = randomVariables(n, nValues);
	const auto lastJunction = onVariables(std::make_unique<LeftJunctionPoint>(n, nglp, dim, n - 1));
	const auto finalPoint = onVariables(std::make_unique<FinalPoint>(n, nglp, dim));
	Eigen::VectorXd a(dim), b(dim);
	DenseMatrix Ja(dim, x.size()), Jb(dim, x.size());
	// The raw-pointer interface writes a dim-by-27 dense Jacobian. Both values and Jacobians are
	// expected to be exactly equal.
	ASSERT_TRUE(lastJunction->valueAndDifferential(x.data(), int(x.size()), a.data(), int(dim), Ja.data()));
	ASSERT_TRUE(finalPoint->valueAndDifferential(x.data(), int(x.size()), b.data(), int(dim), Jb.data()));
	EXPECT_EQ(a, b);
	EXPECT_EQ(Ja, Jb);
}

TEST(VariablePartitionOperatorsTest, ContinuityErrorOnOneSubIntervalIsEmpty)
{
	// A single sub-interval has no inner break point, so there are zero rows. valueAndDifferential
	// still succeeds on empty outputs, and the pattern has no rows.
	const ContinuityError continuity(1, nglp, dim, 2);
	EXPECT_EQ(continuity.codomainDimension(), 0);
	const Polynomial p = Polynomial::random(1, nglp, dim);
	Eigen::VectorXd y(0);
	Eigen::Ref<Eigen::VectorXd> view(y);
	SparseMatrix J = continuity.differentialSparsityStructure();
	SparseJacobianRef JView(J);
	EXPECT_TRUE(continuity.valueAndDifferential(p, view, JView));
	EXPECT_EQ(J.rows(), 0);
}

TEST(VariablePartitionOperatorsTest, ConversionsRoundTripAndDropTheLengths)
{
	const Eigen::VectorXd x = randomVariables(n, nValues);
	const auto roundTrip = onVariables(std::make_unique<PolynomialToVector>(n, nglp, dim));
	Eigen::VectorXd y(x.size());
	DenseMatrix J(x.size(), x.size());
	// The round trip gives back x exactly with a 27-by-27 identity Jacobian, so the length columns
	// pass straight through.
	ASSERT_TRUE(roundTrip->valueAndDifferential(x.data(), int(x.size()), y.data(), int(y.size()), J.data()));
	EXPECT_EQ(y, x);
	EXPECT_TRUE(J.isIdentity());

	const PolynomialWithPartitionToVectorOfCoefficients coefficients(n, nglp, dim);
	const SparseMatrix pattern = coefficients.differentialSparsityStructure();
	// The coefficient pattern has nothing in the n length columns and exactly 24 entries, one per
	// value.
	EXPECT_EQ(Eigen::MatrixXd(pattern).leftCols(n).norm(), 0.0);
	EXPECT_EQ(pattern.nonZeros(), static_cast<Eigen::Index>(nValues));
}
