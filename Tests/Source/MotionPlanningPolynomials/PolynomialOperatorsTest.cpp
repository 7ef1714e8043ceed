/*
 * Tests the function objects in Optimization/PolynomialOperators, which take a Polynomial and
 * produce a vector, a scalar or another Polynomial. To apply the generic Jacobian checks on plain
 * vectors, each operator is placed in an AbstractFunctionComposition after a VectorToPolynomial,
 * and, when its output is a Polynomial, before a PolynomialToVector. The tests also check the
 * values on a known polynomial, Jacobian scaling with the first length, the conversions, failure
 * on polynomials of the wrong shape and the integral.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/MPolynomial.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionComposition.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/ContinuityError.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/Derivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/FinalPoint.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/FinalPointDerivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/InitialPoint.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/InitialPointDerivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/Integral.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/LeftJunctionPoint.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/PolynomialToVector.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/VectorToPolynomial.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators;
using Composition = AbstractFunctionComposition<Eigen::VectorXd, Eigen::VectorXd>;

namespace {

constexpr std::uint64_t n = 3;
// Together these sizes give 3 × 4 × 2 = 24 values.
constexpr std::uint64_t nglp = 4;
constexpr std::uint64_t dim = 2;

IntervalPartitionXd testPartition()
{
	// Break points 0.5, 1.2, 3.1 and 4.3.
	return IntervalPartitionXd(0.5, Eigen::Vector3d(0.7, 1.9, 1.2));
}

// Data flows from a vector to a Polynomial on testPartition, then through the operator, then
// optionally back to a vector.
std::unique_ptr<Composition> behindVectorToPolynomial(std::unique_ptr<AbstractFunctionBase> op, bool flatten = false)
{
	auto composition = std::make_unique<Composition>();
	composition->push_back(std::make_unique<VectorToPolynomial>(testPartition(), nglp, dim));
	composition->push_back(std::move(op));
	if (flatten)
	{
		composition->push_back(std::make_unique<PolynomialToVector>(n, nglp, dim));
	}
	return composition;
}

// The operators' value, Jacobian (through the sparse and the dense path) and the
// finite differences agree, and the value is the Jacobian times the values.
void expectConsistentLinearOperator(const Composition& f)
{
	const Eigen::VectorXd x = Polynomial::random(testPartition(), nglp, dim).constValues;
	// The check compares the Jacobian with finite differences at the random point x.
	EXPECT_TRUE(f.finiteDifferenceDifferentialCheck(x, 1e-3, 1e-7, true));
	Eigen::VectorXd y(f.codomainDimension()), ySparse(f.codomainDimension());
	SparseMatrix J = f.differentialSparsityStructure();
	Eigen::Ref<Eigen::VectorXd> yView(ySparse);
	SparseJacobianRef JView(J);
	ASSERT_TRUE(f.valueAndDifferential(x, yView, JView));
	Eigen::Ref<Eigen::VectorXd> valueView(y);
	ASSERT_TRUE(f.value(x, valueView));
	EXPECT_TRUE(y.isApprox(ySparse));
	// Every operator here is linear, so the Jacobian times x must equal the value.
	EXPECT_TRUE((J * x).isApprox(y, 1e-12));
}

}  // namespace

TEST(PolynomialOperatorsTest, EveryOperatorsJacobianMatchesFiniteDifferences)
{
	struct Case
	{
		std::string name;
		std::function<std::unique_ptr<AbstractFunctionBase>()> make;
		bool flatten;
	};
	// Only the Derivative cases output a Polynomial, so only they set flatten.
	const std::vector<Case> cases{
		{"Derivative1", [] { return std::make_unique<Derivative>(n, nglp, dim, 1); }, true},
		{"Derivative2", [] { return std::make_unique<Derivative>(n, nglp, dim, 2); }, true},
		{"ContinuityError", [] { return std::make_unique<ContinuityError>(n, nglp, dim, 2); }, false},
		{"InitialPoint", [] { return std::make_unique<InitialPoint>(n, nglp, dim); }, false},
		{"FinalPoint", [] { return std::make_unique<FinalPoint>(n, nglp, dim); }, false},
		{"InitialPointDerivative", [] { return std::make_unique<InitialPointDerivative>(n, nglp, dim, 2); }, false},
		{"FinalPointDerivative", [] { return std::make_unique<FinalPointDerivative>(n, nglp, dim, 1); }, false},
		{"LeftJunctionPoint", [] { return std::make_unique<LeftJunctionPoint>(n, nglp, dim, 1); }, false},
		{"PolynomialToVector", [] { return std::make_unique<PolynomialToVector>(n, nglp, dim); }, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		expectConsistentLinearOperator(*behindVectorToPolynomial(c.make(), c.flatten));
	}
}

TEST(PolynomialOperatorsTest, OperatorsComputeTheQuantitiesOfTheirPartition)
{
	const IntervalPartitionXd partition = testPartition();
	const Polynomial p =
		Polynomial::fromFunction(partition, nglp, dim, [](double t) { return Eigen::Vector2d(t * t, t * t * t); });
	const double start = 0.5;
	const double end = partition.interval().rightLimit();

	Eigen::VectorXd y(dim);
	Eigen::Ref<Eigen::VectorXd> view(y);
	ASSERT_TRUE(InitialPointDerivative(n, nglp, dim, 1).value(p, view));
	// At the start 0.5 the slope is (2 · 0.5, 3 · 0.25) = (1, 0.75).
	EXPECT_TRUE(y.isApprox(Eigen::Vector2d(2 * start, 3 * start * start), 1e-12));
	ASSERT_TRUE(FinalPointDerivative(n, nglp, dim, 2).value(p, view));
	// At the end 4.3 the second derivative is (2, 6 · 4.3) = (2, 25.8).
	EXPECT_TRUE(y.isApprox(Eigen::Vector2d(2, 6 * end), 1e-10));
	ASSERT_TRUE(LeftJunctionPoint(n, nglp, dim, 0).value(p, view));
	// Left junction 0 ends the first sub-interval at 0.5 + 0.7 = 1.2.
	EXPECT_TRUE(y.isApprox(Eigen::Vector2d(1.2 * 1.2, 1.2 * 1.2 * 1.2), 1e-14));

	Eigen::VectorXd finalValue(dim);
	Eigen::Ref<Eigen::VectorXd> finalView(finalValue);
	ASSERT_TRUE(FinalPoint(n, nglp, dim).value(p, finalView));
	ASSERT_TRUE(LeftJunctionPoint(n, nglp, dim, n - 1).value(p, view));
	// The last left junction is the stored final point, so the two match exactly.
	EXPECT_EQ(y, finalValue);

	// 2 coordinates × 2 junctions × orders 0 to 2 give 12 jumps.
	Eigen::VectorXd jumps(dim * (n - 1) * 3);
	Eigen::Ref<Eigen::VectorXd> jumpsView(jumps);
	ASSERT_TRUE(ContinuityError(n, nglp, dim, 2).value(p, jumpsView));
	EXPECT_LT(jumps.cwiseAbs().maxCoeff(), 1e-10);

	const Derivative derivative(n, nglp, dim, 1);
	Polynomial out(n, nglp, dim);
	ASSERT_TRUE(derivative.value(p, out));
	EXPECT_TRUE(out.intervalPartition().isApprox(partition, 1e-15));
	// The output takes p's partition, and the derivative of (t², t³) at 2 is (4, 12).
	EXPECT_TRUE(out.value(2.0)->isApprox(Eigen::Vector2d(4, 12), 1e-12));
}

TEST(PolynomialOperatorsTest, PointDerivativeCoefficientsScaleWithTheFirstLength)
{
	// This operator reads the partition from each polynomial it receives, so the same object
	// serves different first lengths.
	const InitialPointDerivative op(2, nglp, 1, 1);
	auto jacobianFor = [&op](double firstLength) {
		// The values stay zero, because only the Jacobian is inspected.
		const Polynomial p(IntervalPartitionXd(0, Eigen::Vector2d(firstLength, 1)), nglp, 1);
		Eigen::VectorXd y(1);
		Eigen::Ref<Eigen::VectorXd> view(y);
		SparseMatrix J = op.differentialSparsityStructure();
		SparseJacobianRef JView(J);
		EXPECT_TRUE(op.valueAndDifferential(p, view, JView));
		return Eigen::MatrixXd(J);
	};
	// The coefficients scale as 2 / length: 4 for a length of 0.5 and 2 for a length of 1, a ratio
	// of 2. A length of 2 gives D itself.
	EXPECT_TRUE(jacobianFor(0.5).isApprox(2.0 * jacobianFor(1.0)));
	const Eigen::MatrixXd canonical = jacobianFor(2.0);
	const auto D = Collocation::collocationData(nglp)->firstDerivativeMatrix;
	for (int o = 0; o < int(nglp); ++o)
	{
		EXPECT_NEAR(canonical(0, o), D(0, o), 1e-14);
	}
}

TEST(PolynomialOperatorsTest, ConversionsBetweenVectorsAndPolynomials)
{
	const VectorToPolynomial toPolynomial(testPartition(), nglp, dim);
	// The buffer holds a Polynomial of the right shape, which serves as the output.
	Any buffer = toPolynomial.codomainBufferImpl();
	Polynomial& out = *buffer.valuePointer<Polynomial>();
	const Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(24, 0, 23);
	SparseMatrix empty(24, 24);
	SparseJacobianRef emptyView(empty);
	// With an empty 24×24 Jacobian the call fails and leaves the output at zero, while value
	// copies x and the partition.
	EXPECT_FALSE(toPolynomial.valueAndDifferential(x, out, emptyView));
	EXPECT_EQ(out.constValues, Eigen::VectorXd::Zero(24));
	ASSERT_TRUE(toPolynomial.value(x, out));
	EXPECT_EQ(out.constValues, x);
	EXPECT_TRUE(out.intervalPartition().isApprox(testPartition(), 1e-15));

	const Any vectorBuffer = PolynomialToVector(n, nglp, dim).codomainBufferImpl();
	const Eigen::VectorXd& randomEntries = *vectorBuffer.valuePointer<Eigen::VectorXd>();
	// The vector buffer holds 24 entries, all within [-1, 1].
	EXPECT_EQ(randomEntries.size(), 24);
	EXPECT_LE(randomEntries.cwiseAbs().maxCoeff(), 1.0);

	const ContinuityError single(1, nglp, dim, 1);
	// One sub-interval has no junction, so there are no rows.
	EXPECT_EQ(single.codomainDimension(), 0);
	EXPECT_EQ(single.differentialSparsityStructure().rows(), 0);
}

TEST(PolynomialOperatorsTest, MismatchedInputsAndJunctionsFailInsteadOfReadingOutOfRange)
{
	Log::ScopedCapture capture(Log::Debug);
	// A polynomial with n + 1 sub-intervals does not match operators built for n.
	const Polynomial other(n + 1, nglp, dim);
	Eigen::VectorXd y(dim);
	Eigen::Ref<Eigen::VectorXd> view(y);
	EXPECT_FALSE(InitialPointDerivative(n, nglp, dim, 1).value(other, view));
	Polynomial out(n, nglp, dim);
	EXPECT_FALSE(Derivative(n, nglp, dim, 1).value(other, out));
	// Junction n is past the last junction index n - 1.
	const LeftJunctionPoint beyond(n, nglp, dim, n);
	EXPECT_FALSE(beyond.value(Polynomial(n, nglp, dim), view));
	// At least two of the logged messages mention sub-intervals.
	EXPECT_GE(capture->countContaining("sub-intervals"), 2u);
}

TEST(PolynomialOperatorsTest, IntegralOfOneIsTheLengthAndItsGradientTheWeights)
{
	// The lengths sum to 6, so the integral of the constant 1 is 6.
	const IntervalPartitionXd partition(2, Eigen::Vector3d(1, 2, 3));
	MPolynomial<double> one(partition, nglp);
	one.values.setOnes();
	const Integral integral(n, nglp);
	double value = -1;
	// One row with one column per stored value: 3 × 4 = 12.
	DenseMatrix J(1, n * nglp);
	DenseJacobianRef JView(J);
	// The scalar MPolynomial is passed through its Polynomial interface.
	ASSERT_TRUE(integral.valueAndDifferential(static_cast<const Polynomial&>(one), value, JView));
	EXPECT_NEAR(value, 6.0, 1e-14);
	EXPECT_TRUE(
		J.row(0).isApprox(Kestrova::Robotics::MotionPlanning::PolynomialOperators::getIntegralRowVector(partition, nglp)));
	EXPECT_EQ(*integral.codomainBufferImpl().valuePointer<double>(), 0.0);
}
