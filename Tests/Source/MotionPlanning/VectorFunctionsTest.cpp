/*
 * Tests for the adapters that lift plain callables to vector functions: DenseLiftRnToRm and
 * DenseLiftRnToR around either a C-style callable over raw arrays or an Eigen callable. They cover
 * the raw-pointer entry points, where sizes are checked before the evaluation counters move. They
 * also cover dense row-major Jacobian buffers and sparse ones given as values, row starts and
 * columns. A scalar function must also work as a one-row vector function. Last, a dense Jacobian
 * filled from a sparse implementation must fetch the pattern once.
 */
#include <gtest/gtest.h>

#include "Source/MotionPlanning/Optimization/DenseLiftRnToR.h"
#include "Source/MotionPlanning/Optimization/DenseLiftRnToRm.h"
#include "TestFunctions.h"

#include <vector>

using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using Testing::SparseSineMap;

namespace {

// f(x) = (x0 * x1 + x2, 3 * x2), written through the C form of the adapter.
DenseLiftRnToRm makeCLift(int domainDimension, std::vector<bool>* jacobianRequested = nullptr)
{
	// The domain dimension is a parameter so tests can build mismatches, while the callable itself
	// refuses anything but n = 3 and m = 2. When jacobianRequested is given, it records for each
	// call whether a Jacobian buffer was passed.
	return DenseLiftRnToRm(domainDimension, 2,
		DenseLiftRnToRm::CCallable([jacobianRequested](int n, const double* x, int m, double* y, double* jac) {
			if (jacobianRequested)
			{
				jacobianRequested->push_back(jac != nullptr);
			}
			if (n != 3 || m != 2)
			{
				return false;
			}
			y[0] = x[0] * x[1] + x[2];
			y[1] = 3.0 * x[2];
			if (jac)
			{
				// Row-major 2x3 Jacobian: row 0 is (x1, x0, 1) and row 1 is (0, 0, 3).
				const double rows[6] = {x[1], x[0], 1.0, 0.0, 0.0, 3.0};
				std::copy(rows, rows + 6, jac);
			}
			return true;
		}));
}

}  // namespace

TEST(VectorFunctions, RawValueChecksSizesBeforeCounting)
{
	struct SizeCase
	{
		int domainDimension;
		int pointSize;
		int valueSize;
		bool accepted;
	};
	const double point[4] = {1.0, 2.0, 3.0, 4.0};
	// A domain dimension of 0 still accepts a 3-element point. Matching sizes are accepted, and a
	// 4-element point or a 3-element value is refused with the evaluation count left at 0.
	for (const SizeCase& c : std::vector<SizeCase>{{0, 3, 2, true}, {3, 3, 2, true}, {3, 4, 2, false}, {3, 3, 3, false}})
	{
		DenseLiftRnToRm f = makeCLift(c.domainDimension);
		double value[3] = {0.0, 0.0, 0.0};
		EXPECT_EQ(f.value(point, c.pointSize, value, c.valueSize), c.accepted) << c.domainDimension << " " << c.pointSize;
		EXPECT_EQ(f.valueEvaluationCount(), c.accepted ? 1u : 0u);
	}
}

TEST(VectorFunctions, RawDenseJacobianIsRowMajor)
{
	std::vector<bool> jacobianRequested;
	DenseLiftRnToRm f = makeCLift(3, &jacobianRequested);
	const double point[3] = {2.0, 5.0, 7.0};
	double value[2];
	double jacobian[6];
	ASSERT_TRUE(f.valueAndDifferential(point, 3, value, 2, jacobian));
	EXPECT_EQ(jacobian[5], 3.0);
	// At x = (2, 5, 7): jacobian[1] is dy0/dx1 = x0 = 2, jacobian[5] is dy1/dx2 = 3, and y0 = 2*5
	// + 7 = 17.
	EXPECT_EQ(jacobian[1], 2.0);
	EXPECT_EQ(value[0], 17.0);
	EXPECT_EQ(f.differentialEvaluationCount(), 1u);

	ASSERT_TRUE(f.value(point, 3, value, 2));
	// The value-only call passes a null Jacobian pointer, so the callable skips the derivative.
	EXPECT_EQ(jacobianRequested, (std::vector<bool>{true, false}));
}

TEST(VectorFunctions, RawSparseJacobianWritesOnlyValues)
{
	DenseLiftRnToRm f = makeCLift(3);
	const double point[3] = {2.0, 5.0, 7.0};
	double value[2];
	double values[6];
	// Row starts {0, 3, 6} with columns 0..2 in each row describe the full 2x3 pattern, giving
	// values[1] = x0 = 2 and values[5] = 3; the call leaves rowStarts as it was.
	int rowStarts[3] = {0, 3, 6};
	int columns[6] = {0, 1, 2, 0, 1, 2};
	ASSERT_TRUE(f.valueAndDifferential(point, 3, value, 2, values, rowStarts, columns, 6));
	EXPECT_EQ(values[1], 2.0);
	EXPECT_EQ(values[5], 3.0);
	EXPECT_EQ(rowStarts[1], 3);

	// Without row starts, only a single row is well defined.
	EXPECT_FALSE(f.valueAndDifferential(point, 3, value, 2, values, nullptr, columns, 6));
	// Row starts that end at 5 do not cover the six stored entries, so the call is refused.
	int badRowStarts[3] = {0, 3, 5};
	EXPECT_FALSE(f.valueAndDifferential(point, 3, value, 2, values, badRowStarts, columns, 6));
}

TEST(VectorFunctions, ScalarFunctionsAreSingleRowVectorFunctions)
{
	DenseLiftRnToR f(4, DenseLiftRnToR::CCallable([](int n, const double* x, int m, double* y, double* gradient) {
		*y = 0.0;
		for (int i = 0; i < n; ++i)
		{
			*y += (i + 1) * x[i] * x[i];
			if (gradient)
			{
				gradient[i] = 2.0 * (i + 1) * x[i];
			}
		}
		// Only a single output succeeds. y is the sum of (i+1) x_i^2, so at all ones y = 1+2+3+4 =
		// 10 and gradient[3] = 2*4 = 8.
		return m == 1;
	}));
	const SparseMatrix pattern = f.differentialSparsityStructure();
	EXPECT_EQ(pattern.rows(), 1);
	EXPECT_EQ(pattern.nonZeros(), 4);
	EXPECT_EQ(*f.codomainBufferImpl().get<double>(), 1.0);

	const double point[4] = {1.0, 1.0, 1.0, 1.0};
	double y = 0.0;
	double gradient[4];
	ASSERT_TRUE(f.valueAndDifferential(point, 4, y, gradient));
	EXPECT_EQ(y, 10.0);
	EXPECT_EQ(gradient[3], 8.0);

	double vectorValue[1];
	double values[4];
	int columns[4] = {0, 1, 2, 3};
	// Seen as a vector function, null row starts are accepted because the Jacobian has one row;
	// values[2] = 2*3*1 = 6. Four stored entries are needed, so a count of 3 fails.
	const AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>& asVector = f;
	ASSERT_TRUE(asVector.valueAndDifferential(point, 4, vectorValue, 1, values, nullptr, columns, 4));
	EXPECT_EQ(vectorValue[0], 10.0);
	EXPECT_EQ(values[2], 6.0);
	EXPECT_FALSE(asVector.valueAndDifferential(point, 4, vectorValue, 1, values, nullptr, columns, 3));
}

TEST(VectorFunctions, DenseFromSparseUsesTheCachedPattern)
{
	SparseSineMap f(Testing::bandedMatrix(3, 4, 1, 0.3));
	Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(4, 0.1, 0.9);
	Eigen::VectorXd y(3);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	DenseMatrix J = DenseMatrix::Constant(3, 4, 9.0);
	DenseJacobianRef JView(J);
	ASSERT_TRUE(f.valueAndDifferential(x, yView, JView));
	ASSERT_TRUE(f.valueAndDifferential(x, yView, JView));
	// Two differential calls and one pattern request: the pattern is kept after the first call.
	EXPECT_EQ(f.patternRequests, 1);
	EXPECT_TRUE(Eigen::MatrixXd(J).isApprox(f.jacobianAt(x), 1e-14));

	// A failed evaluation leaves the dense Jacobian zeroed, not holding the 9.0 fill.
	f.failing = true;
	J.setConstant(9.0);
	EXPECT_FALSE(f.valueAndDifferential(x, yView, JView));
	EXPECT_TRUE(J.isZero(0.0));
}
