/*
 * Tests SimpleConstraints, ConstraintsStack and LessThanZeroWrapper on SmallMap, a map from R^3 to
 * R^3 with a known sparse Jacobian. It covers bounds that refer to a std::vector, and keeping
 * bounds correct after moves when the source's storage is reused. It covers a stack that
 * concatenates members and refuses itself or a member of the wrong domain. It also covers the
 * wrapper's splitting of each two-sided row into two rows that must be at most zero, with
 * consistent sparse and dense Jacobians.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/ConstraintsStack.h"
#include "Source/MotionPlanning/Optimization/LessThanZeroWrapper.h"
#include "Source/MotionPlanning/Optimization/SimpleConstraints.h"
#include "Tests/Source/MotionPlanningPolynomials/ConstraintBounds.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;

namespace {

using Kestrova::Testing::bounds;

// f(x) = (x0 * x1, sin(x2), x0 + x2) on R^3, with a sparse Jacobian.
class SmallMap : public AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>
{
public:
	SmallMap()
		: AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>(3, 3)
	{}
	DifferentialType differentialType() const override { return Sparse; }
	// The pattern has five entries: (0, 0), (0, 1), (1, 2), (2, 0) and (2, 2). The sparse
	// implementation below fills them in this row order.
	SparseMatrix differentialSparsityStructure() const override
	{
		SparseMatrix pattern(3, 3);
		pattern.insert(0, 0) = 1;
		pattern.insert(0, 1) = 1;
		pattern.insert(1, 2) = 1;
		pattern.insert(2, 0) = 1;
		pattern.insert(2, 2) = 1;
		pattern.makeCompressed();
		return pattern;
	}
	bool valueImpl(DomainArg x, CodomainArg y) const override
	{
		y << x[0] * x[1], std::sin(x[2]), x[0] + x[2];
		return true;
	}
	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override
	{
		valueImpl(x, y);
		// The comma initializer fills row by row: (x1, x0, 0), then (0, 0, cos x2), then (1, 0,
		// 1).
		J << x[1], x[0], 0, 0, 0, std::cos(x[2]), 1, 0, 1;
		return true;
	}
	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override
	{
		valueImpl(x, y);
		// The values go straight into the pattern's storage in row order, matching the five
		// inserts above.
		double* v = J.valuePtr();
		v[0] = x[1];
		v[1] = x[0];
		v[2] = std::cos(x[2]);
		v[3] = 1;
		v[4] = 1;
		return true;
	}
};

}  // namespace

TEST(ConstraintsTest, SimpleConstraintsForwardsAndReportsItsBounds)
{
	const SmallMap f;
	std::vector<double> lower{-1, -2, -3};
	const std::vector<double> upper{1, 2, 3};
	// This constructor borrows both f and the bound vectors. The test expects the write to
	// lower[1] to show after the move.
	SimpleConstraints borrowed(f, lower, upper);
	EXPECT_EQ(borrowed.constraintKind(), Constraints::GeneralBounds);
	lower[1] = -20;
	SimpleConstraints moved(std::move(borrowed));
	EXPECT_EQ(bounds(moved, false), Eigen::Vector3d(-1, -20, -3));

	Eigen::VectorXd tooShort(2);
	// A buffer of the wrong size is refused. The raw-pointer overload takes an explicit count.
	EXPECT_FALSE(moved.upperBoundsValue(Eigen::Ref<Eigen::VectorXd>(tooShort)));
	double raw[3];
	EXPECT_TRUE(moved.upperBoundsValue(raw, 3));
	EXPECT_EQ(raw[2], 3.0);

	const Eigen::Vector3d x(0.3, -0.7, 1.1);
	EXPECT_TRUE(moved.finiteDifferenceDifferentialCheck(x, 1e-3, 1e-8, true));
	// The check evaluates f through the borrowed reference, so f's evaluation counter rises.
	EXPECT_EQ(f.valueEvaluationCount() > 0, true);
}

TEST(ConstraintsTest, MovingAConstraintKeepsItsOwnBounds)
{
	// The source sits in fixed storage that another constraint takes over after the move: bounds that still
	// referred to the source would read the newcomer's values (and, under ASan, a freed source).
	struct Case
	{
		std::vector<double> lower;
		std::vector<double> upper;
	};
	for (const Case& c : {Case{{-1, -2, -3}, {1, 2, 3}}, Case{{}, {}}})
	{
		SCOPED_TRACE(c.lower.empty() ? "without rows" : "with rows");
		std::optional<SimpleConstraints> source;
		// This constructor takes ownership of the map and of moved copies of the bounds.
		source.emplace(std::make_unique<SmallMap>(), std::vector<double>(c.lower), std::vector<double>(c.upper));
		SimpleConstraints second(std::move(*source));
		SimpleConstraints moved(std::move(second));
		// Resetting and emplacing again reuses the same storage inside the optional.
		source.reset();
		source.emplace(std::make_unique<SmallMap>(), std::vector<double>{7, 8, 9}, std::vector<double>{10, 11, 12});

		const bool hasRows = !c.lower.empty();
		Eigen::VectorXd lower = Eigen::VectorXd::Zero(3);
		Eigen::VectorXd upper = Eigen::VectorXd::Zero(3);
		// Without rows, filling a 3-entry buffer is refused. The map still evaluates to (2 * 3,
		// sin 0, 2 + 0) = (6, 0, 2).
		EXPECT_EQ(moved.lowerBoundsValue(Eigen::Ref<Eigen::VectorXd>(lower)), hasRows);
		EXPECT_EQ(moved.upperBoundsValue(Eigen::Ref<Eigen::VectorXd>(upper)), hasRows);
		if (hasRows)
		{
			EXPECT_EQ(lower, Eigen::Vector3d(-1, -2, -3));
			EXPECT_EQ(upper, Eigen::Vector3d(1, 2, 3));
		}
		Eigen::VectorXd y(3);
		Eigen::Ref<Eigen::VectorXd> yView(y);
		ASSERT_TRUE(moved.value(Eigen::Vector3d(2, 3, 0), yView));
		EXPECT_EQ(y, Eigen::Vector3d(6, 0, 2));
	}
}

TEST(ConstraintsTest, StackConcatenatesMembersAndRefusesMisfits)
{
	const SmallMap f;
	const std::vector<double> lower{-1, -2, -3};
	const std::vector<double> upper{1, 2, 3};
	ConstraintsStack stack;
	EXPECT_TRUE(stack.empty());
	Eigen::VectorXd nothing(0);
	// An empty stack has no rows, so filling a zero-length buffer succeeds.
	EXPECT_TRUE(stack.lowerBoundsValue(Eigen::Ref<Eigen::VectorXd>(nothing)));

	const SimpleConstraints first(f, lower, upper);
	stack.push_back(first);
	stack.push_back(std::make_unique<SimpleConstraints>(f, std::vector<double>{5, 6, 7}, std::vector<double>{8, 9, 10}));
	EXPECT_EQ(stack.codomainDimension(), 6);
	EXPECT_EQ(stack.constraints().size(), 2u);
	Eigen::VectorXd expectedLower(6);
	expectedLower << -1, -2, -3, 5, 6, 7;
	EXPECT_EQ(bounds(stack, false), expectedLower);

	Log::ScopedCapture capture(Log::Debug);
	// Adding the stack to itself is refused with a warning, both by reference and through a
	// unique_ptr, and the member count stays 2.
	stack.push_back(stack);
	EXPECT_TRUE(capture->contains(Log::Warning, "", "Cannot add a composition to itself"));
	std::unique_ptr<Constraints> self(&stack);
	stack.push_back(std::move(self));
	EXPECT_EQ(stack.constraints().size(), 2u);

	ConstraintsStack nested;
	nested.push_back(stack);
	nested.push_back(first);
	// The nested stack holds 6 + 3 = 9 rows. Row 7 is the first constraint's row 1, so its entry
	// in column 2 is cos(x2).
	EXPECT_EQ(nested.codomainDimension(), 9);
	const Eigen::Vector3d x(0.3, -0.7, 1.1);
	EXPECT_TRUE(nested.finiteDifferenceDifferentialCheck(x, 1e-3, 1e-8, true));
	SparseMatrix J = nested.differentialSparsityStructure();
	Eigen::VectorXd y(9);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	SparseJacobianRef JView(J);
	ASSERT_TRUE(nested.valueAndDifferential(x, yView, JView));
	EXPECT_NEAR(Eigen::MatrixXd(J)(7, 2), std::cos(1.1), 1e-15);

	ConstraintsStack refusing;
	// A member with empty bounds is still accepted.
	refusing.push_back(
		std::make_unique<SimpleConstraints>(std::make_unique<SmallMap>(), std::vector<double>{}, std::vector<double>{}));
	EXPECT_EQ(refusing.constraints().size(), 1u);
	ConstraintsStack wrongDomain;
	wrongDomain.push_back(first);
	class Wider : public SmallMap
	{
	public:
		// The domain is widened to 4, which does not match the stack's domain of 3. The member is
		// refused, leaving one member and 3 rows.
		Wider() { domainDim = 4; }
	};
	const Wider wider;
	const SimpleConstraints widerConstraint(wider, lower, upper);
	wrongDomain.push_back(widerConstraint);
	EXPECT_EQ(wrongDomain.codomainDimension(), 3);
	EXPECT_EQ(wrongDomain.constraints().size(), 1u);
}

TEST(ConstraintsTest, LessThanZeroWrapperTurnsBoundsIntoOneSidedRows)
{
	const SmallMap f;
	const std::vector<double> lower{-1, -std::numeric_limits<double>::infinity(), -3};
	const std::vector<double> upper{1, 2, 3};
	const SimpleConstraints inner(f, lower, upper);
	const LessThanZeroWrapper wrapper(inner);
	EXPECT_EQ(wrapper.constraintKind(), Constraints::LessThanZero);
	// Each row l <= c <= u becomes the rows l - c and c - u, both at most zero. The wrapper
	// reports a lower bound of -1e23 and an upper bound of 0 for every row.
	EXPECT_EQ(wrapper.codomainDimension(), 6);
	EXPECT_EQ(bounds(wrapper, false), Eigen::VectorXd::Constant(6, -1e23));
	EXPECT_EQ(bounds(wrapper, true), Eigen::VectorXd::Zero(6));

	const Eigen::Vector3d x(0.3, -0.7, 1.1);
	Eigen::VectorXd y(6);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	ASSERT_TRUE(wrapper.value(x, yView));
	const Eigen::Vector3d c(0.3 * -0.7, std::sin(1.1), 1.4);
	// Row 0 is -1 - c0. Row 1 has an infinite lower bound and stays -infinity. Row 5 is c2 - 3.
	EXPECT_NEAR(y[0], -1 - c[0], 1e-15);
	EXPECT_EQ(y[1], -std::numeric_limits<double>::infinity());
	EXPECT_NEAR(y[5], c[2] - 3, 1e-15);

	SparseMatrix J = wrapper.differentialSparsityStructure();
	SparseJacobianRef JView(J);
	ASSERT_TRUE(wrapper.valueAndDifferential(x, yView, JView));
	DenseMatrix dense(6, 3);
	DenseJacobianRef denseView(dense);
	ASSERT_TRUE(wrapper.valueAndDifferential(x, yView, denseView));
	EXPECT_TRUE(Eigen::MatrixXd(J).isApprox(Eigen::MatrixXd(dense)));
	// The lower rows negate c and the upper rows keep it, so the top three Jacobian rows are the
	// negatives of the bottom three. Row 4 is c1 - u1, whose derivative with respect to x2 is
	// cos(x2).
	EXPECT_TRUE(dense.topRows(3).isApprox(-dense.bottomRows(3)));
	EXPECT_NEAR(dense(4, 2), std::cos(1.1), 1e-15);

	ConstraintsStack stack;
	stack.push_back(inner);
	stack.push_back(inner);
	const LessThanZeroWrapper overStack(std::make_unique<SimpleConstraints>(f, lower, upper));
	const LessThanZeroWrapper wrappedStack(stack);
	// Two copies of inner give 6 rows, and the wrapper doubles them to 12. A 5-entry buffer is
	// refused.
	EXPECT_EQ(wrappedStack.codomainDimension(), 12);
	EXPECT_EQ(bounds(wrappedStack, false), Eigen::VectorXd::Constant(12, -1e23));
	Eigen::VectorXd wrong(5);
	EXPECT_FALSE(wrappedStack.upperBoundsValue(Eigen::Ref<Eigen::VectorXd>(wrong)));
}
