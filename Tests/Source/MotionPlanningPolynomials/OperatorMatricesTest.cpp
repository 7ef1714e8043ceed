/*
 * Tests the sparse matrices that PolynomialOperators builds from a partition, the number of points
 * per sub-interval and the dimension. It covers continuity-error rows, derivative matrices,
 * initial, final and junction point selectors, and the integral row. Each get function builds a
 * matrix. The matching fill function rewrites the values for a new partition on the existing
 * pattern and throws std::invalid_argument when the matrix does not fit that pattern.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Polynomial.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

#include <cmath>
#include <stdexcept>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;
using namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators;

namespace {

// Converting to dense lets the tests compare matrices with Eigen's dense equality.
Eigen::MatrixXd dense(const SparseMatrix& m)
{
	return Eigen::MatrixXd(m);
}

}  // namespace

TEST(OperatorMatricesTest, ContinuityRowViewsStartWhereTheLayoutSays)
{
	const IntervalPartitionXd partition(0, Eigen::Vector3d(1, 2, 0.5));
	SparseMatrix matrix = getContinuityErrorMatrix(partition, 4, 2, 2);
	// Rows = dimension 2 × two junctions × orders 0 to 2, which gives 12.
	ASSERT_EQ(matrix.rows(), 2 * 3 * 2);
	auto first = getContinuityErrorRowForJunctionPoint(matrix, 3, 4, 2, 2, 1, 1, 1);
	auto second = getContinuityErrorRowForJunctionPoint(matrix, 3, 4, 2, 2, 0, 1, 2);
	// Offsets are counted in stored values from valuePtr. At 8 values per row (4 points on each
	// side of a junction), 32 and 48 are the starts of rows 4 and 6.
	EXPECT_EQ(first.data() - matrix.valuePtr(), 32);
	EXPECT_EQ(second.data() - matrix.valuePtr(), 48);
	EXPECT_EQ(first.size(), 8);
	Log::ScopedCapture capture(Log::Debug);
	// Out-of-range arguments give an empty view, and the capture collects whatever gets logged.
	EXPECT_EQ(getContinuityErrorRowForJunctionPoint(matrix, 3, 4, 2, 2, 2, 0, 1).size(), 0);
	EXPECT_EQ(getContinuityErrorRowForJunctionPoint(matrix, 3, 4, 2, 2, 0, 0, 0).size(), 0);
}

TEST(OperatorMatricesTest, ContinuityErrorVanishesOnSmoothPolynomialsAndMeasuresJumps)
{
	const IntervalPartitionXd partition(0, Eigen::Vector3d(1, 2, 0.5));
	// With 5 points per sub-interval a cubic and a quartic are held exactly, so the jumps vanish
	// up to rounding, which grows with each derivative order.
	Polynomial p =
		Polynomial::fromFunction(partition, 5, 2, [](double t) { return Eigen::Vector2d(t * t * t, t * t * t * t - t); });
	const SparseMatrix matrix = getContinuityErrorMatrix(partition, 5, 2, 2);
	const Eigen::VectorXd error = matrix * p.constValues;
	// Rows are grouped by order first, then junction, then coordinate: rows 0-3 hold value jumps,
	// 4-7 first-derivative jumps, and 8-9 the second-derivative jumps at junction 0.
	EXPECT_LT(error.head(4).cwiseAbs().maxCoeff(), 1e-14);
	EXPECT_LT(error.segment(4, 4).cwiseAbs().maxCoeff(), 1e-10);
	EXPECT_LT(error.segment(8, 2).cwiseAbs().maxCoeff(), 1e-9);
	(*p.rightJunctionPoint(1))[0] += 0.25;
	// The first point of sub-interval 2 sits at junction 1, so the jump lands on row 1 × 2 +
	// coordinate 0 = 2.
	EXPECT_NEAR((matrix * p.constValues)[2], 0.25, 1e-14);
}

TEST(OperatorMatricesTest, ShapesOfDegenerateAndBoundaryCases)
{
	const IntervalPartitionXd single(0, 2, 1);
	// One sub-interval has no junction, which gives 0 rows and 3 points × 2 dimensions = 6
	// columns.
	SparseMatrix empty = getContinuityErrorMatrix(single, 3, 2, 1);
	EXPECT_EQ(empty.rows(), 0);
	EXPECT_EQ(empty.cols(), 6);
	EXPECT_NO_THROW(fillContinuityErrorMatrix(single, 3, 2, 1, empty));
	SparseMatrix wrong(1, 6);
	EXPECT_THROW(fillContinuityErrorMatrix(single, 3, 2, 1, wrong), std::invalid_argument);

	const IntervalPartitionXd partition(0, Eigen::Vector3d(1, 2, 3));
	// Order-0 derivative selectors equal the plain point selectors, and left junction 2 (the last
	// point of the last sub-interval) equals the final point.
	EXPECT_EQ(dense(getInitialPointDerivativeMatrix(partition, 4, 2, 0)), dense(getInitialPointMatrix(partition, 4, 2)));
	EXPECT_EQ(dense(getFinalPointDerivativeMatrix(partition, 4, 2, 0)), dense(getFinalPointMatrix(partition, 4, 2)));
	EXPECT_EQ(dense(getLeftJunctionPointMatrix(partition, 4, 2, 2)), dense(getFinalPointMatrix(partition, 4, 2)));
	// A partition of length 6 into 3 equal parts matches the overload that takes only the count of
	// sub-intervals.
	EXPECT_EQ(dense(getDerivativeMatrix(3, 4, 2, 1)), dense(getDerivativeMatrix(IntervalPartitionXd(0, 6, 3), 4, 2, 1)));
	// Order 0 still stores a full 4×4 block per dimension and sub-interval (96 entries), although
	// the result is the identity.
	EXPECT_EQ(getDerivativeMatrix(partition, 4, 2, 0).nonZeros(), 4 * 4 * 2 * 3);
	EXPECT_TRUE(dense(getDerivativeMatrix(partition, 4, 2, 0)).isIdentity());
	EXPECT_EQ(dense(getDerivativeMatrixSubIntervalBlock(4, 2, 2)), dense(getDerivativeMatrix(1, 4, 2, 2)));

	Log::ScopedCapture capture(Log::Debug);
	// Junction 3 does not exist in a 3-part partition: building it gives an empty matrix and
	// filling it throws.
	EXPECT_EQ(getLeftJunctionPointMatrix(partition, 4, 2, 3).nonZeros(), 0);
	SparseMatrix selector = getLeftJunctionPointMatrix(partition, 4, 2, 1);
	EXPECT_THROW(fillLeftJunctionPointMatrix(partition, 4, 2, 3, selector), std::invalid_argument);
}

TEST(OperatorMatricesTest, FillFollowsNewLengthsWithoutChangingThePattern)
{
	const IntervalPartitionXd partition(0, Eigen::Vector3d(1, 2, 3));
	const IntervalPartitionXd halved(0, Eigen::Vector3d(0.5, 1, 1.5));
	for (std::uint64_t order : {1u, 2u, 3u})
	{
		SparseMatrix matrix = getDerivativeMatrix(partition, 4, 2, order);
		const SparseMatrix original = matrix;
		fillDerivativeMatrix(halved, 4, 2, order, matrix);
		EXPECT_EQ(matrix.nonZeros(), original.nonZeros());
		// Halving every length scales the order-k derivative by 2^k, while the count of stored
		// entries stays the same.
		EXPECT_TRUE(dense(matrix).isApprox(std::pow(2.0, order) * dense(original)));
		EXPECT_TRUE(dense(matrix).isApprox(dense(getDerivativeMatrix(halved, 4, 2, order))));

		SparseMatrix continuity = getContinuityErrorMatrix(partition, 4, 2, order);
		fillContinuityErrorMatrix(halved, 4, 2, order, continuity);
		EXPECT_TRUE(dense(continuity).isApprox(dense(getContinuityErrorMatrix(halved, 4, 2, order))));
		SparseMatrix initial = getInitialPointDerivativeMatrix(partition, 4, 2, order);
		fillInitialPointDerivativeMatrix(halved, 4, 2, order, initial);
		EXPECT_TRUE(dense(initial).isApprox(dense(getInitialPointDerivativeMatrix(halved, 4, 2, order))));
		SparseMatrix final = getFinalPointDerivativeMatrix(partition, 4, 2, order);
		fillFinalPointDerivativeMatrix(halved, 4, 2, order, final);
		EXPECT_TRUE(dense(final).isApprox(dense(getFinalPointDerivativeMatrix(halved, 4, 2, order))));
	}
	SparseMatrix wrongPattern = getDerivativeMatrix(partition, 3, 2, 1);
	// A pattern built for 3 points cannot be filled for 4.
	EXPECT_THROW(fillDerivativeMatrix(partition, 4, 2, 1, wrongPattern), std::invalid_argument);
	SparseMatrix selector(2, 24);
	EXPECT_THROW(fillInitialPointDerivativeMatrix(partition, 4, 2, 1, selector), std::invalid_argument);
}

TEST(OperatorMatricesTest, DerivativeMatrixMapsLinearPiecesToTheirSlopes)
{
	const IntervalPartitionXd partition(0, Eigen::Vector2d(1, 3));
	Polynomial p(partition, 4, 1);
	const Eigen::VectorXd times = p.domainPoints();
	for (int k = 0; k < 8; ++k)
	{
		// The first sub-interval holds 2t and the second 5 - t, so the slopes are 2 and -1 at
		// every point.
		p.values[k] = k < 4 ? 2 * times[k] : 5 - times[k];
	}
	Eigen::VectorXd expected(8);
	expected << 2, 2, 2, 2, -1, -1, -1, -1;
	EXPECT_TRUE((getDerivativeMatrix(partition, 4, 1, 1) * p.constValues).isApprox(expected, 1e-12));
}

TEST(OperatorMatricesTest, IntegralRowIsTheQuadrature)
{
	const IntervalPartitionXd partition(1, Eigen::Vector3d(1, 2, 3));
	Eigen::RowVectorXd row = getIntegralRowVector(partition, 4);
	// The lengths sum to 6, so the weights integrate the constant 1 to 6.
	EXPECT_NEAR(row.sum(), 6.0, 1e-14);
	const Polynomial cubic =
		Polynomial::fromFunction(partition, 4, 1, [](double t) { return Eigen::VectorXd::Constant(1, t * t * t); });
	// The integral of t³ over [1, 7] is (7^4 - 1) / 4 = 600, and 4 points per sub-interval
	// integrate it exactly.
	EXPECT_NEAR(row.dot(cubic.constValues.transpose()), (std::pow(7.0, 4) - 1.0) / 4.0, 1e-10);
	const double* storage = row.data();
	fillIntegralRowVector(IntervalPartitionXd(0, 6, 3), 4, row);
	// Refilling with the same count of entries keeps the storage, and two sub-intervals resize the
	// row to 2 × 4 = 8.
	EXPECT_EQ(row.data(), storage);
	fillIntegralRowVector(IntervalPartitionXd(0, 6, 2), 4, row);
	EXPECT_EQ(row.size(), 8);
}
