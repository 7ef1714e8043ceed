/*
 * End-to-end tests of OptimizerNLopt on small problems. Weighted quadratics with boxes and linear
 * constraints must reach known optima, and a repeated solve must start from the point it is given.
 * Failed evaluations, equality constraints, size mismatches and limits must come back as errors
 * with id 7, with x left either usable or unchanged. Parameters are set by exact key and type, and
 * refusals carry id 8. stop and afterAddConstraintProcedure must succeed with no solve running.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/ConstraintsStack.h"
#include "Source/MotionPlanning/Optimization/OptimizerNLopt.h"
#include "Tests/Source/MotionPlanningOptimizer/TestProblems.h"

#include <Eigen/Core>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using namespace Kestrova::Robotics::MotionPlanning::Optimization::Testing;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Builds an Eigen vector from a brace list, so cases can be written as vec({1, -2, 3}).
Eigen::VectorXd vec(std::initializer_list<double> values)
{
	Eigen::VectorXd v(static_cast<Eigen::Index>(values.size()));
	Eigen::Index i = 0;
	for (double value : values)
	{
		v[i++] = value;
	}
	return v;
}

bool startsWithAny(const std::vector<std::string>& messages, const std::string& prefix)
{
	for (const std::string& message : messages)
	{
		// rfind starting at position 0 can only match at the start, so this is a prefix test.
		if (message.rfind(prefix, 0) == 0)
		{
			return true;
		}
	}
	return false;
}

/// A constraint that an optimiser treats as c(x) = 0.
class EqualityConstraint : public SimpleConstraints
{
public:
	// Marks the kind after construction; the bound vectors still go to SimpleConstraints as given.
	EqualityConstraint(std::unique_ptr<Function> f, std::vector<double>&& lower, std::vector<double>&& upper)
		: SimpleConstraints(std::move(f), std::move(lower), std::move(upper))
	{
		setConstraintKind(Equality);
	}
};

// One linear constraint on a x, with one lower and one upper bound per row of a.
struct LinearConstraint
{
	Eigen::MatrixXd a;
	std::vector<double> lower;
	std::vector<double> upper;
};

// One problem: the quadratic's centre and weights, the box, the linear constraints, any double
// parameters to set, and the expected optimum.
struct QuadraticCase
{
	std::string name;
	Eigen::VectorXd centre;
	Eigen::VectorXd weight;
	Eigen::VectorXd lower;
	Eigen::VectorXd upper;
	std::vector<LinearConstraint> constraints;
	std::vector<std::pair<std::string, double>> parameters;
	Eigen::VectorXd optimum;
};

}  // namespace

TEST(OptimizerNLopt, QuadraticProblemsConvergeToTheirOptimaAndReportSuccess)
{
	const Eigen::VectorXd wide = Eigen::VectorXd::Constant(3, 10.0);
	Eigen::MatrixXd sumOfAll(1, 3);
	sumOfAll << 1, 1, 1;
	Eigen::MatrixXd sumOfTwo(1, 2);
	sumOfTwo << 1, 1;
	Eigen::MatrixXd difference(1, 2);
	difference << 1, -1;
	// Box case: centre (1, -2, 3) clipped to the box gives (1, -1, 2.5). Sum <= 1 case: with x2 at
	// its bound 2.5 and weights 1 and 2, the KKT conditions give x0 - 1 = 2(x1 + 2) and x0 + x1 =
	// -1.5, so x0 = 2/3 and x1 = -13/6. Sum >= 3 around the origin gives (1.5, 1.5). The equality
	// x0 - x1 = 1 gives (0.5, -0.5) while |x0 + x1| <= 5 stays inactive.
	const std::vector<QuadraticCase> cases = {
		{"optimum inside the box", vec({1, -2, 3}), vec({1, 2, 3}), -wide, wide, {}, {}, vec({1, -2, 3})},
		{"box clips two coordinates", vec({1, -2, 3}), vec({1, 2, 3}), vec({-10, -1, -10}), vec({10, 10, 2.5}), {}, {},
			vec({1, -1, 2.5})},
		// MMA's dual problem needs a tighter tolerance than its default to settle on an active constraint.
		{"one-sided inequality with an infinite lower bound", vec({1, -2, 3}), vec({1, 2, 3}), -wide, vec({10, 10, 2.5}),
			{{sumOfAll, {-infinity}, {1.0}}}, {{"dual_ftol_rel", 1e-16}}, vec({2.0 / 3.0, -13.0 / 6.0, 2.5})},
		// Huge finite bounds mean no bound, as infinity does.
		{"one-sided inequality with a lower bound of -1e300", vec({1, -2, 3}), vec({1, 2, 3}), -wide, vec({10, 10, 2.5}),
			{{sumOfAll, {-1e300}, {1.0}}}, {{"dual_ftol_rel", 1e-16}}, vec({2.0 / 3.0, -13.0 / 6.0, 2.5})},
		{"one-sided inequality with a lower bound of -DBL_MAX", vec({1, -2, 3}), vec({1, 2, 3}), -wide, vec({10, 10, 2.5}),
			{{sumOfAll, {-std::numeric_limits<double>::max()}, {1.0}}}, {{"dual_ftol_rel", 1e-16}},
			vec({2.0 / 3.0, -13.0 / 6.0, 2.5})},
		{"active lower bound of a constraint", vec({0, 0}), vec({1, 1}), vec({-10, -10}), vec({10, 10}),
			{{sumOfTwo, {3.0}, {10.0}}}, {{"dual_ftol_rel", 1e-16}}, vec({1.5, 1.5})},
		{"equality as equal bounds, beside an inactive constraint", vec({0, 0}), vec({1, 1}), vec({-10, -10}), vec({10, 10}),
			{{difference, {1.0}, {1.0}}, {sumOfTwo, {-5.0}, {5.0}}}, {{"dual_ftol_rel", 1e-16}}, vec({0.5, -0.5})},
	};
	for (const QuadraticCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto objective = weightedQuadratic(c.centre, c.weight, 1.5);
		// members owns each constraint and stack is given *members.back(), so both live until the
		// end of the iteration that uses the optimizer.
		std::vector<std::unique_ptr<SimpleConstraints>> members;
		ConstraintsStack stack;
		for (const LinearConstraint& constraint : c.constraints)
		{
			members.push_back(std::make_unique<SimpleConstraints>(
				linearMap(constraint.a), std::vector<double>(constraint.lower), std::vector<double>(constraint.upper)));
			stack.push_back(*members.back());
		}
		OptimizerNLopt optimizer(c.lower, c.upper, *objective, stack);
		for (const auto& [key, value] : c.parameters)
		{
			ASSERT_TRUE(optimizer.setDoubleParameter(key, value).has_value()) << key;
		}

		Eigen::VectorXd x = Eigen::VectorXd::Zero(c.centre.size());
		const Optimizer::Result result = optimizer.solve(x);

		ASSERT_TRUE(result.has_value()) << result.error().messages().front();
		EXPECT_LT((x - c.optimum).lpNorm<Eigen::Infinity>(), 1e-6) << x.transpose();
	}
}

TEST(OptimizerNLopt, SolvingAgainStartsFromTheGivenPoint)
{
	// f(x) = (x^2 - 1)^2 has two minima, -1 and 1: which one a local solver ends
	// in tells where it started.
	DenseLiftRnToR doubleWell(
		1, DenseLiftRnToR::Callable([](const Eigen::Ref<const Eigen::VectorXd>& x, double& y, std::optional<DenseJacobianRef> J) {
			// The derivative 4x(x^2 - 1) is written only when a Jacobian is requested.
			const double s = x[0] * x[0] - 1.0;
			y = s * s;
			if (J)
			{
				(*J)(0, 0) = 4.0 * x[0] * s;
			}
			return true;
		}));
	const ConstraintsStack none;
	OptimizerNLopt optimizer(vec({-5}), vec({5}), doubleWell, none);

	// Starts 0.5 and 2.0 lie right of the hump at 0 and should end at 1, while -0.5 and -3 should
	// end at -1. Alternating them shows each solve begins from the x passed in, not from the
	// previous result.
	for (const auto& [start, minimum] :
		std::vector<std::pair<double, double>>{{0.5, 1.0}, {-0.5, -1.0}, {2.0, 1.0}, {-3.0, -1.0}})
	{
		Eigen::VectorXd x = vec({start});
		ASSERT_TRUE(optimizer.solve(x).has_value()) << start;
		EXPECT_NEAR(x[0], minimum, 1e-4) << start;
	}
}

TEST(OptimizerNLopt, AFailedEvaluationStopsTheSolveWithError7)
{
	struct Case
	{
		std::string name;
		int objectiveFailsFrom;
		bool constraintFails;
	};
	const std::vector<Case> cases = {
		{"objective fails at its first evaluation", 0, false},
		{"objective fails later", 3, false},
		{"constraint fails", -1, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Zero delay keeps these cases fast; -1 is the setting used when only the constraint
		// should fail.
		SlowQuadratic objective(2, std::chrono::microseconds(0));
		objective.failFrom = c.objectiveFailsFrom;
		DenseLiftRnToRm failing(2, 1,
			DenseLiftRnToRm::Callable([&c](const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Ref<Eigen::VectorXd> y,
										  std::optional<DenseJacobianRef> J) {
				y[0] = x.sum();
				if (J)
				{
					J->setOnes();
				}
				// The value and Jacobian are written even when the callable reports failure.
				return !c.constraintFails;
			}));
		SimpleConstraints constraint(failing, std::vector<double>{-100.0}, std::vector<double>{100.0});
		ConstraintsStack stack;
		stack.push_back(constraint);
		const Eigen::VectorXd lower = vec({-5, -5});
		const Eigen::VectorXd upper = vec({5, 5});
		OptimizerNLopt optimizer(lower, upper, objective, stack);
		Log::ScopedCapture capture(Log::Debug);

		Eigen::VectorXd x = vec({-3, 4});
		const Optimizer::Result result = optimizer.solve(x);

		ASSERT_FALSE(result.has_value());
		EXPECT_EQ(result.error().id(), 7);
		EXPECT_EQ(result.error().domain(), "Optimizer");
		// The outer error wraps NLopt's forced stop, and the stop also shows up in the error log.
		EXPECT_TRUE(startsWithAny(result.error().messages(), "NLopt error -5: forced stop"));
		EXPECT_TRUE(capture->contains(Log::Error, "", "forced termination"));
		if (c.objectiveFailsFrom >= 0)
		{
			// With failFrom 3 exactly 4 evaluations happen, so the solve ends at the failing one.
			EXPECT_EQ(objective.evaluations.load(), c.objectiveFailsFrom + 1) << "no evaluation after the failure";
		}
	}
}

TEST(OptimizerNLopt, EqualityConstraintsThatMmaCannotTakeAreRefusedNotDropped)
{
	const auto objective = weightedQuadratic(vec({0, 0}), vec({1, 1}), 0.0);
	Eigen::MatrixXd difference(1, 2);
	difference << 1, -1;
	EqualityConstraint equality(linearMap(difference), {0.0}, {0.0});
	ConstraintsStack stack;
	stack.push_back(equality);
	const Eigen::VectorXd lower = vec({-5, -5});
	const Eigen::VectorXd upper = vec({5, 5});
	OptimizerNLopt optimizer(lower, upper, *objective, stack);

	Eigen::VectorXd x = vec({1, 3});
	const Optimizer::Result result = optimizer.solve(x);

	ASSERT_FALSE(result.has_value());
	EXPECT_EQ(result.error().id(), 7);
	EXPECT_NE(result.error().messages().front().find("equality"), std::string::npos) << result.error().messages().front();
	// The solve is refused before x moves, so x keeps its start (1, 3), and the first message
	// mentions equality.
	EXPECT_EQ(x, vec({1, 3}));
}

TEST(OptimizerNLopt, SizesThatDoNotFitTheObjectiveAreRefused)
{
	const auto objective = weightedQuadratic(vec({0, 0, 0}), vec({1, 1, 1}), 0.0);
	const ConstraintsStack none;
	const Eigen::VectorXd three = Eigen::VectorXd::Constant(3, 5.0);
	const Eigen::VectorXd two = Eigen::VectorXd::Constant(2, 5.0);
	struct Case
	{
		std::string name;
		const Eigen::VectorXd& lower;
		const Eigen::VectorXd& upper;
		Eigen::Index startSize;
	};
	const std::vector<Case> cases = {
		{"lower bounds too short", two, three, 3},
		{"upper bounds too short", three, two, 3},
		{"start point too short", three, three, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// c.lower refers to a positive vector, so it is negated here to give bounds from -5 to 5.
		const Eigen::VectorXd lower = -c.lower;
		OptimizerNLopt optimizer(lower, c.upper, *objective, none);
		Eigen::VectorXd x = Eigen::VectorXd::Constant(c.startSize, 2.0);
		const Eigen::VectorXd start = x;

		const Optimizer::Result result = optimizer.solve(x);

		ASSERT_FALSE(result.has_value());
		EXPECT_EQ(result.error().id(), 7);
		EXPECT_GE(result.error().messages().size(), 2u) << "the cause comes first";
		// A refused solve leaves x exactly as given.
		EXPECT_EQ(x, start);
	}
}

TEST(OptimizerNLopt, LimitsEndTheSolveWithError7CarryingNLoptsResult)
{
	SlowQuadratic objective(2, std::chrono::microseconds(500));
	const ConstraintsStack none;
	const Eigen::VectorXd lower = vec({-5, -5});
	const Eigen::VectorXd upper = vec({5, 5});
	const Eigen::VectorXd start = vec({-4, 4});

	{
		OptimizerNLopt optimizer(lower, upper, objective, none);
		// maxeval 4 ends the run with NLopt code 5 first, then the outer id 7, and x still ends
		// closer to (1, 1) than the start (-4, 4).
		ASSERT_TRUE(optimizer.setIntegerParameter("maxeval", 4).has_value());
		Eigen::VectorXd x = start;
		const Optimizer::Result result = optimizer.solve(x);
		ASSERT_FALSE(result.has_value());
		EXPECT_EQ(result.error().ids(), (std::vector<int>{5, 7}));
		EXPECT_EQ(result.error().messages().front().rfind("NLopt error 5: max eval reached (", 0), 0u);
		EXPECT_LT((x.array() - 1.0).matrix().norm(), (start.array() - 1.0).matrix().norm()) << "a usable point";
	}
	{
		// Without tolerance and evaluation limit only the time limit ends the run.
		OptimizerNLopt optimizer(lower, upper, objective, none);
		ASSERT_TRUE(optimizer.setDoubleParameter("ftol_rel", 0.0).has_value());
		ASSERT_TRUE(optimizer.setIntegerParameter("maxeval", 0).has_value());
		// With 500 us per evaluation, a 0.05 limit ends the run with NLopt code 6 first, then id
		// 7.
		ASSERT_TRUE(optimizer.setDoubleParameter("ftol_maxtime", 0.05).has_value());
		Eigen::VectorXd x = start;
		const Optimizer::Result result = optimizer.solve(x);
		ASSERT_FALSE(result.has_value());
		EXPECT_EQ(result.error().ids(), (std::vector<int>{6, 7}));
	}
}

TEST(OptimizerNLopt, ParametersAreSetByExactKeyOrRefusedWithError8)
{
	const auto objective = weightedQuadratic(vec({0, 0}), vec({1, 1}), 0.0);
	const ConstraintsStack none;
	const Eigen::VectorXd lower = vec({-5, -5});
	const Eigen::VectorXd upper = vec({5, 5});
	OptimizerNLopt optimizer(lower, upper, *objective, none);
	struct Case
	{
		std::string name;
		std::function<Optimizer::Result()> set;
		bool accepted;
	};
	// Integer keys maxeval, population and vector_storage, and double keys stopval, ftol_rel,
	// ftol_abs, ftol_maxtime, inner_maxeval and dual_ftol_rel, are accepted. Keys must match
	// exactly in spelling, letter case and setter type, and a negative population is refused. The
	// string and bool setters refuse the keys tried.
	const std::vector<Case> cases = {
		{"maxeval", [&] { return optimizer.setIntegerParameter("maxeval", 100); }, true},
		{"population", [&] { return optimizer.setIntegerParameter("population", 10); }, true},
		{"vector_storage", [&] { return optimizer.setIntegerParameter("vector_storage", 5); }, true},
		{"negative population", [&] { return optimizer.setIntegerParameter("population", -1); }, false},
		{"one added letter", [&] { return optimizer.setIntegerParameter("maxevals", 100); }, false},
		{"letter case", [&] { return optimizer.setIntegerParameter("MaxEval", 100); }, false},
		{"integer key given as double", [&] { return optimizer.setDoubleParameter("maxeval", 100); }, false},
		{"stopval", [&] { return optimizer.setDoubleParameter("stopval", -1e9); }, true},
		{"ftol_rel", [&] { return optimizer.setDoubleParameter("ftol_rel", 1e-10); }, true},
		{"ftol_abs", [&] { return optimizer.setDoubleParameter("ftol_abs", 1e-12); }, true},
		{"ftol_maxtime", [&] { return optimizer.setDoubleParameter("ftol_maxtime", 2.0); }, true},
		{"MMA's inner_maxeval, never set before", [&] { return optimizer.setDoubleParameter("inner_maxeval", 5); }, true},
		{"MMA's dual_ftol_rel", [&] { return optimizer.setDoubleParameter("dual_ftol_rel", 1e-15); }, true},
		{"unknown double key", [&] { return optimizer.setDoubleParameter("xtol_rel", 1e-6); }, false},
		{"string parameter", [&] { return optimizer.setStringParameter("algorithm", "MMA"); }, false},
		{"bool parameter", [&] { return optimizer.setBoolParameter("verbose", true); }, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const Optimizer::Result result = c.set();
		EXPECT_EQ(result.has_value(), c.accepted);
		if (!result.has_value())
		{
			EXPECT_EQ(result.error().id(), 8);
			EXPECT_EQ(result.error().domain(), "Optimizer");
		}
	}

	// The parameters set above still give a converging solve.
	Eigen::VectorXd x = vec({3, -2});
	EXPECT_TRUE(optimizer.solve(x).has_value());
	EXPECT_LT(x.lpNorm<Eigen::Infinity>(), 1e-6);
}

TEST(OptimizerNLopt, StopAndAfterAddConstraintProcedureSucceedWithoutARunningSolve)
{
	const auto objective = weightedQuadratic(vec({1, 1}), vec({1, 1}), 0.0);
	const ConstraintsStack none;
	const Eigen::VectorXd lower = vec({-5, -5});
	const Eigen::VectorXd upper = vec({5, 5});
	OptimizerNLopt optimizer(lower, upper, *objective, none);

	// Both calls succeed while no solve is in progress.
	EXPECT_TRUE(optimizer.stop().has_value());
	EXPECT_TRUE(optimizer.afterAddConstraintProcedure().has_value());

	// The earlier stop does not reach a later solve.
	Eigen::VectorXd x = vec({0, 0});
	EXPECT_TRUE(optimizer.solve(x).has_value());
	EXPECT_LT((x.array() - 1.0).abs().maxCoeff(), 1e-6);
}
