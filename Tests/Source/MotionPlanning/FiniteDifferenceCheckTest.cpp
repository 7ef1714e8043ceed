/*
 * Checks the finite-difference Jacobian check on f(x) = s·(x0², x0·x1), whose analytic Jacobian
 * can be corrupted by an offset in one entry of column 0. The tests cover evaluation counts, the
 * text of the report for a bad row, the case where tiny Jacobians still pass, and a wrongly sized
 * point.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/DenseLiftRnToRm.h"

#include <string>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;

namespace {

// f(x) = (x0^2, x0 * x1) with a Jacobian that can be scaled, offset in one entry.
DenseLiftRnToRm makeFunction(double scale, int wrongRow, double offset)
{
	return DenseLiftRnToRm(2, 2,
		DenseLiftRnToRm::Callable(
			[=](const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Ref<Eigen::VectorXd> y, std::optional<DenseJacobianRef> J) {
				y << scale * x[0] * x[0], scale * x[0] * x[1];
				if (J)
				{
					*J << scale * 2.0 * x[0], 0.0, scale * x[1], scale * x[0];
					(*J)(wrongRow, 0) += offset;
				}
				return true;
			}));
}

}  // namespace

TEST(FiniteDifferenceCheck, AcceptsACorrectJacobianWithNineValuesPerColumn)
{
	DenseLiftRnToRm f = makeFunction(1.0, 0, 0.0);
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_TRUE(f.finiteDifferenceDifferentialCheck(Eigen::Vector2d(1.0, 2.0), 1e-3, 1e-6, true));
	// 18 value evaluations over 2 columns is 9 per column, plus one analytic Jacobian.
	EXPECT_EQ(f.valueEvaluationCount(), 18u);
	EXPECT_EQ(f.differentialEvaluationCount(), 1u);
	EXPECT_TRUE(capture->records().empty());
}

TEST(FiniteDifferenceCheck, ReportsOnlyTheFirstRowAboveTheThreshold)
{
	struct ReportCase
	{
		double tolerance;
		int wrongRow;
		double offset;
		std::string reportStart;
	};
	// Case 1: offset 1e-2 turns J(1,0) from 2 into 2.01, well above 1e-6, so row 1 is reported.
	// Case 2 expects the check to fail without logging an error.
	const std::vector<ReportCase> cases{
		{1e-6, 1, 1e-2, "Error at row 1 with maximum relative error "},
		{1e-8, 1, 1e-6, ""},
	};
	for (const ReportCase& c : cases)
	{
		DenseLiftRnToRm f = makeFunction(1.0, c.wrongRow, c.offset);
		Log::ScopedCapture capture(Log::Debug);
		EXPECT_FALSE(f.finiteDifferenceDifferentialCheck(Eigen::Vector2d(1.0, 2.0), 1e-3, c.tolerance, true));
		const std::vector<std::string> errors = capture->texts(Log::Error, "");
		if (c.reportStart.empty())
		{
			EXPECT_TRUE(errors.empty());
			continue;
		}
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_EQ(errors[0].rfind(c.reportStart, 0), 0u);
		// Row 1 by differences is [x1, x0] = [2, 1].
		EXPECT_NE(errors[0].find("\n Ground value: the one computed with the numerical diff\n[[2, 1]]"), std::string::npos)
			<< errors[0];
		EXPECT_NE(errors[0].find("\nTest value, the one computed by our function\n[[2.01,    1]]"), std::string::npos)
			<< errors[0];
	}
}

TEST(FiniteDifferenceCheck, TinyJacobiansUseTheAbsoluteTest)
{
	// With s = 1e-9, J(0,0) goes from 2e-9 to 3e-9, a 50% relative error. The check still passes
	// because entries this small are compared in absolute terms.
	DenseLiftRnToRm f = makeFunction(1e-9, 0, 1e-9);
	EXPECT_TRUE(f.finiteDifferenceDifferentialCheck(Eigen::Vector2d(1.0, 2.0), 1e-3, 1e-6, false));
}

TEST(FiniteDifferenceCheck, WrongPointSizeEvaluatesNothing)
{
	DenseLiftRnToRm f = makeFunction(1.0, 0, 0.0);
	Log::ScopedCapture capture(Log::Debug);
	// A 3-vector for a 2-input function fails before any value is evaluated.
	EXPECT_FALSE(f.finiteDifferenceDifferentialCheck(Eigen::Vector3d(1.0, 2.0, 3.0), 1e-3, 1e-6, true));
	EXPECT_EQ(capture->texts(Log::Error, ""), std::vector<std::string>{"The input vector is not of the right size"});
	EXPECT_EQ(f.valueEvaluationCount(), 0u);
}
