/*
 * Checks the SE3 operators of the optimisation layer: the squared pose error with its gradient in
 * tangent coordinates, the same error against a fixed target, chart and parametrization wrappers
 * that must match the SE3 free functions, and pointwise lifts of these to polynomial trajectories.
 * Results are compared with finite differences, with the single-pose operators, or with each
 * other. The last tests check that size mismatches in pointwise walks fail and log. Helpers
 * perturb one tangent coordinate and evaluate Error on a pair passed as a tuple of const
 * references.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/SE3Operators/Chart.h"
#include "Source/MotionPlanning/Optimization/SE3Operators/Error.h"
#include "Source/MotionPlanning/Optimization/SE3Operators/ErrorTo.h"
#include "Source/MotionPlanning/Optimization/SE3Operators/ErrorToPolynomial.h"
#include "Source/MotionPlanning/Optimization/SE3Operators/Parametrization.h"
#include "Source/MotionPlanning/Optimization/SE3Operators/PolynomialChart.h"
#include "Source/MotionPlanning/Optimization/SE3Operators/PolynomialLift.h"
#include "Source/MotionPlanning/Optimization/SE3Operators/PolynomialParametrization.h"
#include "Tests/Source/MotionPlanningSE3/SE3TestPoses.h"

#include <functional>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators;

namespace {

using Kestrova::Testing::pose;

/// T moved by the tangent coordinates [dt; dw]: translation t + dt, rotation exp([dw]x) R.
Eigen::Isometry3d moved(const Eigen::Isometry3d& T, int coordinate, double h)
{
	Eigen::Isometry3d result = T;
	// Coordinates 0 to 2 shift the translation. Coordinates 3 to 5 left-multiply the rotation by a
	// turn of h about unit axis x, y or z.
	if (coordinate < 3)
	{
		result.translation()[coordinate] += h;
	}
	else
	{
		result.linear() = Eigen::AngleAxisd(h, Eigen::Vector3d::Unit(coordinate - 3)).toRotationMatrix() * T.linear();
	}
	return result;
}

double error(const Error& E, const Eigen::Isometry3d& a, const Eigen::Isometry3d& b)
{
	double y = 0.0;
	EXPECT_TRUE(E.value(std::make_tuple(std::cref(a), std::cref(b)), y));
	return y;
}

Eigen::RowVectorXd errorRow(const Error& E, const Eigen::Isometry3d& a, const Eigen::Isometry3d& b)
{
	// The gradient row has twelve columns: [dt; dw] of the first pose, then [dt; dw] of the
	// second.
	DenseMatrix J = DenseMatrix::Zero(1, 12);
	DenseJacobianRef JView(J);
	double y = 0.0;
	EXPECT_TRUE(E.valueAndDifferential(std::make_tuple(std::cref(a), std::cref(b)), y, JView));
	return J;
}

}  // namespace

TEST(SE3OperatorsTest, ErrorValuesAndGradients)
{
	const Error E;
	const Eigen::Isometry3d a = pose({1, 2, 3}, 0.7, {1, -1, 2});
	// The value is squared, so equal poses may only differ from zero by rounding squared, hence
	// the 1e-24 bound.
	EXPECT_NEAR(error(E, a, a), 0.0, 1e-24);
	EXPECT_LT(errorRow(E, a, a).norm(), 1e-12);

	const Eigen::Vector3d d(0.5, -1, 2);
	Eigen::Isometry3d shifted = a;
	shifted.translation() += d;
	// A pure translation offset gives the error |d|^2 = 0.25 + 1 + 4 = 5.25. Its rotation columns,
	// 3 to 5 and 9 to 11, must be zero.
	EXPECT_NEAR(error(E, a, shifted), d.squaredNorm(), 1e-12);
	const Eigen::RowVectorXd row = errorRow(E, a, shifted);
	EXPECT_LT(row.segment<3>(3).norm(), 1e-12);
	EXPECT_LT(row.segment<3>(9).norm(), 1e-12);

	// Against finite differences in the tangent coordinates of each pose.
	const Eigen::Isometry3d b = pose({-1, 0.5, 2}, 1.2, {0, 1, 1});
	const Eigen::RowVectorXd gradient = errorRow(E, a, b);
	const double h = 1e-6;
	for (int k = 0; k < 6; ++k)
	{
		// Central differences with h = 1e-6 have an error of order h^2, which allows the 1e-7
		// bound.
		const double first = (error(E, moved(a, k, h), b) - error(E, moved(a, k, -h), b)) / (2 * h);
		const double second = (error(E, a, moved(b, k, h)) - error(E, a, moved(b, k, -h))) / (2 * h);
		EXPECT_NEAR(gradient[k], first, 1e-7) << k;
		EXPECT_NEAR(gradient[6 + k], second, 1e-7) << k;
	}

	// ErrorTo(target) is Error with the target first.
	const ErrorTo toA(a);
	double y = 0.0;
	// ErrorTo differentiates only its argument, so its six columns must equal the last six of
	// Error's gradient.
	DenseMatrix J = DenseMatrix::Zero(1, 6);
	DenseJacobianRef JView(J);
	ASSERT_TRUE(toA.valueAndDifferential(b, y, JView));
	EXPECT_NEAR(y, error(E, a, b), 1e-14);
	EXPECT_LT((Eigen::RowVectorXd(J) - gradient.tail<6>()).norm(), 1e-12);
}

TEST(SE3OperatorsTest, ChartAndParametrizationCarryTheChartJacobians)
{
	const Eigen::Isometry3d T = pose({1, 2, 3}, 1.1, {1, 2, 3});
	const Chart chart;
	Eigen::VectorXd x(6);
	DenseMatrix J = DenseMatrix::Zero(6, 6);
	DenseJacobianRef JView(J);
	Eigen::Ref<Eigen::VectorXd> xView(x);
	ASSERT_TRUE(chart.valueAndDifferential(T, xView, JView));
	Eigen::VectorXd expected(6);
	Eigen::MatrixXd expectedJ = Eigen::MatrixXd::Zero(6, 6);
	SE3::chart(T, expected, SE3::MatrixRef(expectedJ));
	EXPECT_EQ(x, expected);
	EXPECT_EQ(Eigen::MatrixXd(J), expectedJ);

	const Parametrization parametrization;
	Eigen::Isometry3d back = Eigen::Isometry3d::Identity();
	// The same JView is reused, now for the parametrization Jacobian; its product with the chart
	// Jacobian must be the identity.
	ASSERT_TRUE(parametrization.valueAndDifferential(x, back, JView));
	EXPECT_LT((back.matrix() - T.matrix()).norm(), 1e-12);
	EXPECT_LT((Eigen::MatrixXd(J) * expectedJ - Eigen::MatrixXd::Identity(6, 6)).norm(), 1e-10);

	// An angle of 4 rad is beyond what the parametrization accepts, so the call fails; the capture
	// absorbs its error record.
	x(5) = 4.0;
	Log::ScopedCapture capture;
	EXPECT_FALSE(parametrization.valueAndDifferential(x, back, JView));
}

// Lifting the single-pose parametrization point by point is the polynomial parametrization.
TEST(SE3OperatorsTest, LiftOfParametrizationIsThePolynomialParametrization)
{
	// Six coordinates at each of the 2 x 3 collocation points.
	const Polynomial coordinates = Polynomial::random(2, 3, 6);
	const Parametrization single;
	const PolynomialLift lift(single, 2, 3);
	const PolynomialParametrization direct(2, 3);
	SE3::PolynomialSE3 lifted(2, 3);
	SE3::PolynomialSE3 parametrized(2, 3);
	SparseMatrix liftJ = lift.differentialSparsityStructure();
	SparseMatrix directJ = direct.differentialSparsityStructure();
	SparseJacobianRef liftView(liftJ);
	SparseJacobianRef directView(directJ);
	ASSERT_TRUE(lift.valueAndDifferential(coordinates, lifted, liftView));
	ASSERT_TRUE(direct.valueAndDifferential(coordinates, parametrized, directView));
	// The lift calls the single operator once per collocation point: six differential evaluations.
	EXPECT_EQ(single.differentialEvaluationCount(), 6u);
	EXPECT_TRUE(lifted.posesModified);
	for (std::size_t k = 0; k < 6; ++k)
	{
		EXPECT_LT((lifted.poses[k].matrix() - parametrized.poses[k].matrix()).norm(), 1e-15) << k;
	}
	EXPECT_LT((Eigen::MatrixXd(liftJ) - Eigen::MatrixXd(directJ)).norm(), 1e-15);
	// Block-diagonal Jacobian: one dense 6 x 6 block for each of the six points.
	EXPECT_EQ(liftJ.nonZeros(), 6 * 36);

	// Charting the poses gives the coordinates back.
	const PolynomialChart chart(2, 3);
	Polynomial charted = Polynomial(2, 3, 6);
	ASSERT_TRUE(chart.value(parametrized, charted));
	EXPECT_LT((charted.values - coordinates.values).norm(), 1e-12);
}

TEST(SE3OperatorsTest, PointwiseWalksReportMismatchedSizes)
{
	const PolynomialChart chart(2, 3);
	struct Case
	{
		std::size_t posePolynomialIntervals;
		const char* message;
	};
	// Pose polynomials with more or fewer intervals than the chart's two fail, each with its own
	// message.
	for (const Case& c : {Case{3, "inot not completelly smanned"}, Case{1, "output not arrived"}})
	{
		Log::ScopedCapture capture;
		const SE3::PolynomialSE3 poses(c.posePolynomialIntervals, 3);
		Polynomial out(2, 3, 6);
		EXPECT_FALSE(chart.value(poses, out)) << c.message;
		EXPECT_TRUE(capture->contains(Log::Error, "", c.message)) << c.message;
	}

	const SE3::PolynomialSE3 argument(2, 3);
	{
		Log::ScopedCapture capture;
		const SE3::PolynomialSE3 shortTarget(1, 3);
		const ErrorToPolynomial toShort(shortTarget);
		MPolynomial<double> out(argument.coordinates.intervalPartition(), 3);
		// A shorter target logs both messages of the short chart case.
		EXPECT_FALSE(toShort.value(argument, out));
		EXPECT_TRUE(capture->contains(Log::Error, "", "inot not completelly smanned"));
		EXPECT_TRUE(capture->contains(Log::Error, "", "output not arrived"));
	}
	{
		Log::ScopedCapture capture;
		const SE3::PolynomialSE3 longTarget(3, 3);
		const ErrorToPolynomial toLong(longTarget);
		MPolynomial<double> out(argument.coordinates.intervalPartition(), 3);
		// A longer target fails with its own message.
		EXPECT_FALSE(toLong.value(argument, out));
		EXPECT_TRUE(capture->contains(Log::Error, "", "target not arrived"));
	}
}

TEST(SE3OperatorsTest, ErrorToPolynomialRowsAreThoseOfErrorTo)
{
	const SE3::PolynomialSE3 target = SE3::PolynomialSE3::random(1, 3);
	const SE3::PolynomialSE3 argument = SE3::PolynomialSE3::random(1, 3);
	const ErrorToPolynomial operatorToTarget(target);
	// One scalar error per collocation point, on the argument's partition.
	MPolynomial<double> out(argument.coordinates.intervalPartition(), 3);
	SparseMatrix J = operatorToTarget.differentialSparsityStructure();
	SparseJacobianRef JView(J);
	ASSERT_TRUE(operatorToTarget.valueAndDifferential(argument, out, JView));
	const Eigen::MatrixXd dense(J);
	for (std::size_t k = 0; k < 3; ++k)
	{
		const ErrorTo single(target.poses[k]);
		double y = 0.0;
		DenseMatrix row = DenseMatrix::Zero(1, 6);
		DenseJacobianRef rowView(row);
		ASSERT_TRUE(single.valueAndDifferential(argument.poses[k], y, rowView));
		// Row k of the lifted Jacobian is non-zero only in columns 6k to 6k + 5, and it must equal
		// ErrorTo's row for point k.
		EXPECT_NEAR(out.values[static_cast<Eigen::Index>(k)], y, 1e-14) << k;
		EXPECT_LT(
			(dense.block(static_cast<Eigen::Index>(k), 6 * static_cast<Eigen::Index>(k), 1, 6) - Eigen::MatrixXd(row)).norm(),
			1e-14)
			<< k;
	}
}
