/*
 * Tests integral norm matrices on interval partitions, projection onto continuous polynomials,
 * uniform refinement, and the L2Norm and SobolevSemiNorm functions of a partitioned Polynomial.
 * The helper evaluate runs both valueAndDifferential and value on a norm, checks that the two
 * agree, and returns the value with its gradient row. That row holds the derivatives with respect
 * to the sub-interval lengths first, then those with respect to the coefficients. The matrix tests
 * compare against quadrature row vectors, inverses and refilled matrices. Refused inputs must give
 * an empty result or false, leave the target unchanged and log under the operators category.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/IntegralNormMatrices.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/L2Norm.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/SobolevSemiNorm.h"
#include "Source/MotionPlanning/Polynomial.h"
#include "Source/MotionPlanning/PolynomialOperators.h"
#include "Source/MotionPlanning/PolynomialTransformations.h"
#include "Tests/Source/MotionPlanningPartitions/PartitionTestSupport.h"

#include <optional>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;
using namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators;
using Kestrova::Robotics::MotionPlanning::Optimization::DenseJacobianRef;
using Kestrova::Robotics::MotionPlanning::Optimization::DenseMatrix;
using Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition::L2Norm;
using Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition::SobolevSemiNorm;
using PartitionTestSupport::randomLengths;

namespace {

// Log category used to filter the captured error messages of the polynomial operators.
const char* const operatorsCategory = "Robotics.MotionPlanning.Polynomial.Operators";

IntervalPartitionXd randomPartition(Eigen::Index n)
{
	// The start is fixed at 0.5; only the n lengths are random.
	return IntervalPartitionXd(0.5, randomLengths(n));
}

struct NormAndGradient
{
	double value;
	Eigen::RowVectorXd gradient;
};

template <typename Norm>
NormAndGradient evaluate(const Norm& norm, const Polynomial& p)
{
	// domainDimension covers the lengths followed by the coefficients, as in the L2Norm example
	// below.
	NormAndGradient result{0.0, Eigen::RowVectorXd(norm.domainDimension())};
	DenseMatrix J(1, norm.domainDimension());
	DenseJacobianRef view(J);
	EXPECT_TRUE(norm.valueAndDifferential(p, result.value, view));
	result.gradient = J.row(0);
	double valueOnly = 0.0;
	EXPECT_TRUE(norm.value(p, valueOnly));
	// Both evaluation paths must produce the same value, not just close ones.
	EXPECT_DOUBLE_EQ(valueOnly, result.value);
	return result;
}

}  // namespace

TEST(IntegralNormMatricesTest, DiagonalIsTheQuadratureOfThePartition)
{
	const IntervalPartitionXd partition = randomPartition(3);
	// 3 sub-intervals × 4 points × dimension 1 give 12 coefficients; 12 nonzeros means the matrix
	// is purely diagonal.
	const SparseMatrix M = *getIntegralNormMatrix(partition, 4, 1);
	EXPECT_EQ(M.nonZeros(), 12);
	EXPECT_TRUE(Eigen::RowVectorXd(Eigen::VectorXd(M.diagonal()).transpose()).isApprox(getIntegralRowVector(partition, 4)));
	const Eigen::VectorXd ones = Eigen::VectorXd::Ones(12);
	// With every coefficient 1 the polynomial is the constant 1, whose squared integral is the
	// total length.
	EXPECT_NEAR(ones.dot(M * ones), partition.constSubIntervalLengths.sum(), 1e-12);

	// An identity weight stores full blocks with the same coefficients.
	const DenseMatrix identity = DenseMatrix::Identity(2, 2);
	const SparseMatrix plain = *getIntegralNormMatrix(partition, 4, 2);
	const SparseMatrix weighted = *getIntegralNormMatrix(partition, 4, 2, identity);
	// The identity weight still stores a full 2×2 block at each point: 3 × 4 points × 2 × 2 = 48
	// entries, with zeros off the diagonal.
	EXPECT_EQ(weighted.nonZeros(), 3 * 4 * 2 * 2);
	EXPECT_TRUE(Eigen::MatrixXd(weighted).isApprox(Eigen::MatrixXd(plain)));

	// Refilling for another partition gives that partition's matrix.
	const IntervalPartitionXd other = randomPartition(3);
	SparseMatrix refilled = weighted;
	// Refilling keeps the stored pattern of the weighted matrix and only rewrites the numbers for
	// the new partition.
	ASSERT_TRUE(fillIntegralNormMatrix(other, 4, 2, SparseMatrixRef(refilled), identity));
	EXPECT_TRUE(Eigen::MatrixXd(refilled).isApprox(Eigen::MatrixXd(*getIntegralNormMatrix(other, 4, 2))));
}

TEST(IntegralNormMatricesTest, InverseUndoesTheNorm)
{
	const IntervalPartitionXd partition = randomPartition(3);
	DenseMatrix weight(2, 2);
	weight << 2.0, 0.5, 0.5, 1.0;
	// Runs once without a weight and once with a symmetric positive definite one.
	for (const std::optional<DenseMatrix>& w : {std::optional<DenseMatrix>(), std::optional<DenseMatrix>(weight)})
	{
		const NormWeight normWeight = w ? NormWeight(*w) : std::nullopt;
		const SparseMatrix M = *getIntegralNormMatrix(partition, 3, 2, normWeight);
		const SparseMatrix inverse = *getIntegralNormInverseMatrix(partition, 3, 2, normWeight);
		EXPECT_TRUE(Eigen::MatrixXd(M * inverse).isIdentity(1e-12));
	}
	// A constant weight computed per point gives the same matrix as the weight itself.
	const Eigen::VectorXd values = Eigen::VectorXd::Random(18);
	const auto constantWeight = [&weight](const Eigen::Ref<const Eigen::VectorXd>&,
									Eigen::Ref<DenseMatrix, 0, Eigen::OuterStride<>> out) {
		out = weight;
		return true;
	};
	EXPECT_TRUE(Eigen::MatrixXd(*getIntegralNormMatrix(partition, 3, 2, values, constantWeight))
					.isApprox(Eigen::MatrixXd(*getIntegralNormMatrix(partition, 3, 2, weight))));
	// A callback that reports failure makes the whole matrix construction return empty.
	EXPECT_FALSE(getIntegralNormMatrix(partition, 3, 2, values, [](const auto&, auto) { return false; }));
}

TEST(IntegralNormMatricesTest, WeightsThatDoNotFitAreRefused)
{
	const IntervalPartitionXd partition = randomPartition(2);
	const DenseMatrix tooWide = DenseMatrix::Identity(2, 3);
	const DenseMatrix notPositive = -DenseMatrix::Identity(2, 2);
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(getIntegralNormMatrix(partition, 3, 2, tooWide));
	SparseMatrix M = *getIntegralNormMatrix(partition, 3, 2, DenseMatrix::Identity(2, 2));
	const SparseMatrix before = M;
	// A 2×3 weight does not fit dimension 2, so the refill fails and M must keep its earlier
	// entries.
	EXPECT_FALSE(fillIntegralNormMatrix(partition, 3, 2, SparseMatrixRef(M), tooWide));
	EXPECT_TRUE(Eigen::MatrixXd(M).isApprox(Eigen::MatrixXd(before)));
	EXPECT_EQ(capture->texts(Log::Error, operatorsCategory),
		(std::vector<std::string>{"Mismatch in norm matrix size.", "Mismatch in norm matrix size."}));
	EXPECT_FALSE(getIntegralNormInverseMatrix(partition, 3, 2, tooWide));
	EXPECT_TRUE(capture->contains(Log::Error, operatorsCategory, "Mis_match in norm _matrix size."));
	// The inverse also refuses a weight that is not positive definite.
	EXPECT_FALSE(getIntegralNormInverseMatrix(partition, 3, 2, notPositive));
	SparseMatrix wrongSize(4, 4);
	// 2 sub-intervals × 3 points × 2 dimensions need a 12×12 matrix, so a 4×4 target is refused.
	EXPECT_FALSE(fillIntegralNormMatrix(partition, 3, 2, SparseMatrixRef(wrongSize)));
}

TEST(ContinuityProjectionTest, ProjectionMakesJunctionsContinuousAndKeepsContinuousPolynomials)
{
	const IntervalPartitionXd partition = randomPartition(3);
	// A cubic is represented exactly with 5 points per sub-interval, so it is already continuous
	// and the projection must keep it.
	const Polynomial smooth = Polynomial::fromFunction(partition, 5, 2, [](double t) { return Eigen::Vector2d(t * t * t, -t); });
	const Polynomial same = projectOnContinuitySubspace(smooth, 2);
	EXPECT_TRUE(same.constValues.isApprox(smooth.constValues, 1e-10));

	const Polynomial rough = Polynomial::random(partition, 5, 2);
	// Projects for continuity of the value alone, then up to the second derivative.
	for (std::uint64_t order : {0u, 2u})
	{
		SCOPED_TRACE(order);
		Polynomial projected = rough;
		ASSERT_TRUE(projectOnContinuitySubspace(projected, order));
		// Each row of the continuity error matrix gives one jump at a junction, so all of them
		// must be near zero after projection.
		const Eigen::VectorXd jumps = getContinuityErrorMatrix(partition, 5, 2, order) * projected.constValues;
		EXPECT_LT(jumps.cwiseAbs().maxCoeff(), 1e-9);
		EXPECT_TRUE(projected.intervalPartition().isApprox(partition, 1e-15));
	}

	// A single sub-interval has no junction, so there is nothing to project.
	const Polynomial single = Polynomial::random(1, 4, 2);
	EXPECT_EQ(projectOnContinuitySubspace(single, 1).constValues, single.constValues);
}

TEST(ContinuityProjectionTest, OrdersWithoutUniqueProjectionAreReported)
{
	// Derivatives of order nglp vanish: their continuity rows make the system singular.
	Polynomial p = Polynomial::random(randomPartition(3), 3, 1);
	const Polynomial before = p;
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(projectOnContinuitySubspace(p, 3));
	EXPECT_EQ(p.constValues, before.constValues);
	// The copying overload also returns the input unchanged on failure, which accounts for the
	// second logged error.
	EXPECT_EQ(projectOnContinuitySubspace(before, 3).constValues, before.constValues);
	EXPECT_EQ(capture->texts(Log::Error, operatorsCategory).size(), 2u);
}

TEST(ContinuityProjectionTest, DensifyingKeepsTheFunction)
{
	const IntervalPartitionXd partition(0.5, Eigen::Vector2d(1.2, 0.7));
	const Polynomial p = Polynomial::random(partition, 4, 2);
	for (std::uint64_t factor : {0u, 1u})
	{
		// Factors 0 and 1 leave the partition as it is.
		EXPECT_EQ(densifyDomainUniformly(p, factor).constValues, p.constValues);
	}
	// Each of the 2 sub-intervals is split into 3, giving 6.
	const Polynomial dense = densifyDomainUniformly(p, 3);
	ASSERT_EQ(dense.intervalPartition().size(), 6u);
	EXPECT_NEAR(dense.interval().leftLimit(), 0.5, 1e-15);
	// Samples the whole interval [0.5, 2.4] in steps of 1/16.
	for (double t = 0.5; t <= 2.4; t += 0.0625)
	{
		EXPECT_TRUE(dense.value(t)->isApprox(*p.value(t), 1e-10)) << "t = " << t;
	}
}

TEST(L2NormTest, ConstantOnOneSubInterval)
{
	// 2 on [0, 5]: 2^2 * 5 = 20; d/dh = 4; d/dv_o = 2 * 2 * (5/2) * w_o.
	const Polynomial p = Polynomial::constant(IntervalPartitionXd(0.0, 5.0, 1), 3, 1, Eigen::VectorXd::Constant(1, 2.0));
	const NormAndGradient norm = evaluate(L2Norm(1, 3, 1), p);
	EXPECT_NEAR(norm.value, 20.0, 1e-12);
	Eigen::RowVectorXd expected(4);
	// The point weights w = 1/3, 4/3, 1/3 give 10/3, 40/3 and 10/3 for the three coefficients.
	expected << 4.0, 10.0 / 3, 40.0 / 3, 10.0 / 3;
	EXPECT_TRUE(norm.gradient.isApprox(expected, 1e-12));
}

TEST(L2NormTest, DoublingTheLengthsDoublesTheNorm)
{
	const Polynomial p = Polynomial::random(randomPartition(3), 4, 2);
	Polynomial stretched = p;
	// Lengths double while coefficients stay, so the same values spread over twice the length and
	// the integral doubles.
	stretched.intervalPartition().subIntervalLengths *= 2.0;
	const L2Norm norm(3, 4, 2);
	EXPECT_NEAR(evaluate(norm, stretched).value, 2.0 * evaluate(norm, p).value, 1e-12);
}

TEST(SobolevSemiNormTest, TermsAddWeightedNormsOfDerivatives)
{
	const Polynomial p = Polynomial::random(randomPartition(3), 4, 2);
	const L2Norm l2(3, 4, 2);

	// Each term is a weight and a derivative order; weight 1 on order 0 must reproduce the plain
	// L2 norm and its gradient.
	const NormAndGradient zeroOrder = evaluate(SobolevSemiNorm(3, 4, 2, {{1.0, 0}}), p);
	const NormAndGradient plain = evaluate(l2, p);
	EXPECT_NEAR(zeroOrder.value, plain.value, 1e-12);
	EXPECT_TRUE(zeroOrder.gradient.isApprox(plain.gradient, 1e-12));

	const SobolevSemiNorm mixed(3, 4, 2, {{1.0, 1}, {0.5, 2}});
	double firstNorm = 0.0, secondNorm = 0.0;
	ASSERT_TRUE(l2.value(p.derivative(1), firstNorm));
	ASSERT_TRUE(l2.value(p.derivative(2), secondNorm));
	// The tolerance is relative to the first-derivative norm.
	EXPECT_NEAR(evaluate(mixed, p).value, firstNorm + 0.5 * secondNorm, 1e-9 * firstNorm);

	// Linear on each sub-interval: the second derivative contributes nothing.
	const Polynomial linear =
		Polynomial::fromFunction(randomPartition(3), 4, 2, [](double t) { return Eigen::Vector2d(2 * t, 1 - t); });
	ASSERT_TRUE(l2.value(linear.derivative(1), firstNorm));
	// The second derivative of a piecewise linear function is zero, so only the first term
	// remains.
	EXPECT_NEAR(evaluate(mixed, linear).value, firstNorm, 1e-9);

	// A seminorm with no terms is rejected.
	EXPECT_THROW(SobolevSemiNorm(3, 4, 2, {}), std::invalid_argument);
}

TEST(SobolevSemiNormTest, EvaluationsCountTheInnerFunctions)
{
	const Polynomial p = Polynomial::random(randomPartition(2), 4, 1);
	const SobolevSemiNorm norm(2, 4, 1, {{1.0, 1}, {0.5, 2}, {0.1, 0}});
	double y = 0.0;
	// One value call evaluates each term's derivative once and the shared inner norm once per
	// term, so 3 times.
	ASSERT_TRUE(norm.value(p, y));
	for (const auto& [weight, derivative] : norm.terms())
	{
		EXPECT_EQ(derivative->valueEvaluationCount(), 1u);
		EXPECT_EQ(derivative->differentialEvaluationCount(), 0u);
	}
	EXPECT_EQ(norm.innerNorm().valueEvaluationCount(), 3u);

	DenseMatrix J(1, norm.domainDimension());
	DenseJacobianRef view(J);
	// After this call each derivative counts 2 value and 1 differential evaluation, and the shared
	// inner norm counts 6 and 3.
	ASSERT_TRUE(norm.valueAndDifferential(p, y, view));
	for (const auto& [weight, derivative] : norm.terms())
	{
		EXPECT_EQ(derivative->valueEvaluationCount(), 2u);
		EXPECT_EQ(derivative->differentialEvaluationCount(), 1u);
	}
	EXPECT_EQ(norm.innerNorm().valueEvaluationCount(), 6u);
	EXPECT_EQ(norm.innerNorm().differentialEvaluationCount(), 3u);
}
