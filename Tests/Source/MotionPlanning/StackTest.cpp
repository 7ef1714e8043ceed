/*
 * Checks a vertical stack of R^n→R^m functions sharing one input, with member outputs placed one
 * after another. The tests cover an empty stack, stacked values, Jacobians and patterns from mixed
 * dense and sparse members, and silent refusal of members whose domain differs or that have no
 * outputs. They also check that self-insertion is refused, and that a failing member is named by
 * index while earlier outputs stay written and later ones stay untouched.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/DenseLiftRnToRm.h"
#include "Source/MotionPlanning/Optimization/FunctionRnToRmStack.h"
#include "TestFunctions.h"

#include <memory>
#include <string>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using Testing::DenseSineMap;
using Testing::SparseSineMap;

namespace {

// A sparse 1 x 3 member with its single entry at column 1.
std::unique_ptr<SparseSineMap> singleEntryMember()
{
	// Its one stored entry makes this member's output 2·sin(x1), as the check on `y[2]` below
	// relies on.
	SparseMatrix a(1, 3);
	a.insert(0, 1) = 2.0;
	a.makeCompressed();
	return std::make_unique<SparseSineMap>(a);
}

// `blocks` must be non-empty with equal column counts, since the width comes from the first block.
Eigen::MatrixXd stackedJacobian(const std::vector<Eigen::MatrixXd>& blocks)
{
	Eigen::Index rows = 0;
	for (const Eigen::MatrixXd& block : blocks)
	{
		rows += block.rows();
	}
	Eigen::MatrixXd result(rows, blocks.front().cols());
	Eigen::Index offset = 0;
	for (const Eigen::MatrixXd& block : blocks)
	{
		result.middleRows(offset, block.rows()) = block;
		offset += block.rows();
	}
	return result;
}

}  // namespace

TEST(Stack, EmptyStackSucceedsAtOnce)
{
	FunctionRnToRmStack stack = FunctionRnToRmStack::createEmpty();
	EXPECT_TRUE(stack.empty());
	EXPECT_EQ(stack.domainDimension(), 0);
	EXPECT_EQ(stack.codomainDimension(), 0);
	EXPECT_EQ(stack.differentialType(), Dense);
	const double point[5] = {1, 2, 3, 4, 5};
	double value = 42.0;
	// With no outputs, nothing is written, so `value` keeps 42.
	EXPECT_TRUE(stack.value(point, 5, &value, 0));
	EXPECT_EQ(value, 42.0);
}

TEST(Stack, MixedMembersStackValuesJacobiansAndPatterns)
{
	auto dense = std::make_unique<DenseSineMap>(Testing::denseMatrix(2, 3, 0.4));
	auto sparse = singleEntryMember();
	const DenseSineMap& f = *dense;
	const SparseSineMap& g = *sparse;
	FunctionRnToRmStack stack = FunctionRnToRmStack::createEmpty();
	stack.push_back(std::move(dense));
	EXPECT_EQ(stack.differentialType(), Dense);
	stack.push_back(std::move(sparse));
	EXPECT_EQ(stack.domainDimension(), 3);
	EXPECT_EQ(stack.codomainDimension(), 3);
	// Adding a sparse member to a dense one turns the stack's type to Sparse.
	EXPECT_EQ(stack.differentialType(), Sparse);

	const SparseMatrix pattern = stack.differentialSparsityStructure();
	EXPECT_EQ(pattern.rows(), 3);
	EXPECT_EQ(pattern.cols(), 3);
	// 6 entries from the full dense 2x3 block plus the member's single entry.
	EXPECT_EQ(pattern.nonZeros(), 7);

	const Eigen::VectorXd x = Eigen::Vector3d(0.3, -0.2, 0.9);
	const Eigen::MatrixXd expected = stackedJacobian({f.jacobianAt(x), g.jacobianAt(x)});
	Eigen::VectorXd y = Eigen::VectorXd::Zero(3);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	DenseMatrix J = DenseMatrix::Zero(3, 3);
	DenseJacobianRef JView(J);
	ASSERT_TRUE(stack.valueAndDifferential(x, yView, JView));
	EXPECT_LE((Eigen::MatrixXd(J) - expected).cwiseAbs().maxCoeff(), 1e-12);
	// Row 2 belongs to the sparse member: 2·sin(x1) at x1 = -0.2.
	EXPECT_NEAR(y[2], 2.0 * std::sin(-0.2), 1e-15);

	SparseMatrix sparseJ = pattern;
	SparseJacobianRef sparseView(sparseJ);
	ASSERT_TRUE(stack.valueAndDifferential(x, yView, sparseView));
	EXPECT_LE((Eigen::MatrixXd(sparseJ) - expected).cwiseAbs().maxCoeff(), 1e-12);
	// Each member counts once per stack evaluation; the sparse member's dense
	// answer goes through its own sparse front end once more.
	EXPECT_EQ(f.differentialEvaluationCount(), 2u);
	EXPECT_EQ(g.differentialEvaluationCount(), 3u);
	EXPECT_TRUE(stack.finiteDifferenceDifferentialCheck(x, 1e-3, 1e-8, true));
}

TEST(Stack, RefusesMembersOfAnotherShapeSilently)
{
	FunctionRnToRmStack stack(std::make_unique<DenseSineMap>(Testing::denseMatrix(2, 3, 0.0)));
	Log::ScopedCapture capture(Log::Debug);
	// Its domain of 4 differs from the stack's 3, so it is refused.
	stack.push_back(std::make_unique<DenseSineMap>(Testing::denseMatrix(2, 4, 0.0)));
	EXPECT_EQ(stack.size(), 1u);
	EXPECT_EQ(stack.codomainDimension(), 2);

	FunctionRnToRmStack empty = FunctionRnToRmStack::createEmpty();
	empty.push_back(
		std::make_unique<DenseLiftRnToRm>(5, 0, DenseLiftRnToRm::Callable([](const auto&, auto, auto) { return true; })));
	EXPECT_TRUE(empty.empty());
	EXPECT_EQ(empty.domainDimension(), 5);
	EXPECT_TRUE(capture->records().empty());

	std::vector<std::unique_ptr<FunctionRnToRmStack::Member>> members;
	members.push_back(std::make_unique<DenseSineMap>(Testing::denseMatrix(2, 3, 0.0)));
	members.push_back(singleEntryMember());
	// 2 rows plus 1 row gives codomain 3.
	EXPECT_EQ(FunctionRnToRmStack(std::move(members)).codomainDimension(), 3);
}

TEST(Stack, PushingTheStackIntoItselfIsRefusedAndLeavesItIntact)
{
	auto owner = std::make_unique<FunctionRnToRmStack>(singleEntryMember());
	FunctionRnToRmStack* stack = owner.get();
	Log::ScopedCapture capture(Log::Debug);
	// Both self-insertions are refused with a warning, and `owner` is not consumed.
	stack->push_back(std::move(owner));
	stack->push_back(static_cast<const FunctionRnToRmStack::Member&>(*stack));
	EXPECT_EQ(capture->texts(Log::Warning, "").size(), 2u);
	EXPECT_TRUE(capture->contains(Log::Warning, "", "Cannot add a composition to itself"));
	ASSERT_EQ(owner.get(), stack);
	EXPECT_EQ(stack->size(), 1u);
	EXPECT_EQ(stack->codomainDimension(), 1);
}

TEST(Stack, FailingMemberIsNamedByIndex)
{
	FunctionRnToRmStack stack = FunctionRnToRmStack::createEmpty();
	auto second = std::make_unique<SparseSineMap>(Testing::bandedMatrix(2, 3, 1, 0.1));
	second->failing = true;
	stack.push_back(std::make_unique<DenseSineMap>(Testing::denseMatrix(2, 3, 0.0)));
	stack.push_back(std::move(second));
	stack.push_back(std::make_unique<DenseSineMap>(Testing::denseMatrix(1, 3, 0.0)));

	const Eigen::VectorXd x = Eigen::Vector3d(0.1, 0.2, 0.3);
	// 2 + 2 + 1 outputs. The member at index 1 fails, so `y[0]` holds member 0's output while
	// `y[4]`, owned by the last member, keeps 42.
	Eigen::VectorXd y = Eigen::VectorXd::Constant(5, 42.0);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(stack.value(x, yView));
	EXPECT_EQ(
		capture->texts(Log::Error, ""), std::vector<std::string>{"Failed to evaluate function in vertical stack at index 1"});
	EXPECT_NE(y[0], 42.0);
	EXPECT_EQ(y[4], 42.0);

	capture.sink().clear();
	SparseMatrix J = stack.differentialSparsityStructure();
	SparseJacobianRef JView(J);
	// The differential path fails for the same member but logs nothing.
	EXPECT_FALSE(stack.valueAndDifferential(x, yView, JView));
	EXPECT_TRUE(capture->records().empty());
}
