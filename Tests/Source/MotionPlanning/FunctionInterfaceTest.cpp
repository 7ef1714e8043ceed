/*
 * Checks the type-erased base layer above a typed function. `PoseProbe` maps a pose to a scalar,
 * counts calls to each typed operation, and fails on request. The tests show that Jacobian shape
 * is checked before argument types, and that shape refusals are silent while a wrong codomain type
 * logs a warning. They also cover which implementation a variant Jacobian reaches, which front
 * ends count evaluations, what a copy keeps, and that a written dimension changes what is
 * accepted.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/AbstractFunction.h"
#include "Source/MotionPlanning/Optimization/MixedMatrix.h"
#include "TestFunctions.h"

#include <Eigen/Geometry>

#include <string>
#include <variant>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;

namespace {

// Records which typed operation the type-erased layer reached.
class PoseProbe : public AbstractFunction<Eigen::Isometry3d, double>
{
public:
	PoseProbe(int domain, int codomain)
		: AbstractFunction<Eigen::Isometry3d, double>(domain, codomain)
	{}

	SparseMatrix differentialSparsityStructure() const override
	{
		// A codomain x domain pattern with every entry stored.
		return fullSparsityPattern(codomainDimension(), domainDimension());
	}
	DifferentialType differentialType() const override { return Dense; }
	Any codomainBufferImpl() const override { return Any(0.0); }

	bool valueImpl(const Eigen::Isometry3d& x, double& y) const override
	{
		++valueCalls;
		y = x.translation().x();
		return succeeds;
	}

	bool valueAndDifferentialDenseImpl(const Eigen::Isometry3d& x, double& y, DenseJacobianRef&) const override
	{
		++denseCalls;
		y = x.translation().x();
		return succeeds;
	}

	bool valueAndDifferentialSparseImpl(const Eigen::Isometry3d& x, double& y, SparseJacobianRef&) const override
	{
		++sparseCalls;
		y = x.translation().x();
		return succeeds;
	}

	bool succeeds = true;
	mutable int valueCalls = 0;
	mutable int denseCalls = 0;
	mutable int sparseCalls = 0;
};

// Turns into a dense Jacobian view by throwing, which leaves a variant valueless.
struct ThrowingView
{
	// Used with `emplace`, the throw leaves the target variant valueless.
	operator DenseJacobianRef() const { throw std::runtime_error("no view"); }
};

}  // namespace

TEST(FunctionInterface, DenseBridgeAppliesTheDimensionRuleBeforeTheTypes)
{
	struct ShapeCase
	{
		int domain;
		int codomain;
		int rows;
		int cols;
		bool reachesImplementation;
	};
	// Rows must match the codomain and columns the domain, but a zero dimension skips its check.
	// So 0/0 accepts 5x7 and 4/0 accepts 9x4, while 0/3 refuses 2 rows and 4/2 refuses 3 columns.
	// Negative dimensions are always refused.
	const std::vector<ShapeCase> cases{
		{0, 0, 5, 7, true},
		{0, 3, 2, 4, false},
		{4, 0, 9, 4, true},
		{4, 2, 2, 3, false},
		{-1, 0, 1, 1, false},
		{0, -1, 1, 1, false},
		{4, 2, 2, 4, true},
	};
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	pose.translation().x() = 2.5;
	for (const ShapeCase& c : cases)
	{
		PoseProbe probe(c.domain, c.codomain);
		double y = 0.0;
		DenseMatrix J = DenseMatrix::Zero(c.rows, c.cols);
		EXPECT_EQ(probe.AbstractFunctionBase::valueAndDifferential(AnyConstRef(pose), AnyRef(y), DenseJacobianRef(J)),
			c.reachesImplementation)
			<< c.domain << "/" << c.codomain << " with " << c.rows << "x" << c.cols;
		EXPECT_EQ(probe.denseCalls, c.reachesImplementation ? 1 : 0);
		// When refused, the implementation never runs, so `y` keeps 0.0.
		EXPECT_EQ(y, c.reachesImplementation ? 2.5 : 0.0);
	}
}

TEST(FunctionInterface, WrongShapeIsRefusedSilentlyEvenWithWrongTypes)
{
	PoseProbe probe(0, 3);
	Eigen::VectorXd wrongDomain = Eigen::VectorXd::Zero(2);
	Eigen::VectorXd wrongCodomain = Eigen::VectorXd::Zero(2);
	DenseMatrix J = DenseMatrix::Zero(2, 2);
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(
		probe.AbstractFunctionBase::valueAndDifferential(AnyConstRef(wrongDomain), AnyRef(wrongCodomain), DenseJacobianRef(J)));
	EXPECT_TRUE(capture->records().empty());
	EXPECT_EQ(probe.denseCalls, 0);
}

TEST(FunctionInterface, NegativeDimensionFailsDifferentialsButNotValues)
{
	PoseProbe probe(-1, 1);
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	double y = 0.0;
	SparseMatrix J = fullSparsityPattern(1, 1);
	EXPECT_FALSE(probe.AbstractFunctionBase::valueAndDifferential(AnyConstRef(pose), AnyRef(y), SparseJacobianRef(J)));
	// A negative domain fails the Jacobian shape check, but a plain value has no Jacobian to
	// check.
	EXPECT_TRUE(probe.AbstractFunctionBase::value(AnyConstRef(pose), AnyRef(y)));
}

TEST(FunctionInterface, WrongCodomainTypeLogsAndSkipsTheImplementation)
{
	PoseProbe probe(0, 0);
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	Eigen::VectorXd notADouble = Eigen::VectorXd::Zero(1);
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(probe.AbstractFunctionBase::value(AnyConstRef(pose), AnyRef(notADouble)));
	EXPECT_EQ(probe.valueCalls, 0);
	const auto warnings = capture->texts(Log::Warning, "");
	ASSERT_EQ(warnings.size(), 1u);
	// The warning text starts with this prefix, and the implementation is skipped.
	EXPECT_EQ(warnings[0].rfind("Incorrect value in the codomain\nExpected name = ", 0), 0u);
}

TEST(FunctionInterface, VariantDifferentialChoosesByAlternative)
{
	PoseProbe probe(0, 0);
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	double y = 0.0;
	DenseMatrix dense = DenseMatrix::Zero(1, 1);
	SparseMatrix sparse = fullSparsityPattern(1, 1);

	EXPECT_TRUE(probe.valueAndVariantDifferential(pose, y, MixedRef(std::in_place_index<Sparse>, sparse)));
	EXPECT_EQ(probe.sparseCalls, 1);
	EXPECT_TRUE(probe.valueAndVariantDifferential(pose, y, MixedRef(std::in_place_index<Dense>, dense)));
	EXPECT_EQ(probe.denseCalls, 1);

	MixedRef valueless(std::in_place_index<Dense>, dense);
	EXPECT_THROW(valueless.emplace<Dense>(ThrowingView()), std::runtime_error);
	ASSERT_TRUE(valueless.valueless_by_exception());
	// A valueless variant reaches neither implementation, so the total stays at 2.
	EXPECT_FALSE(probe.valueAndVariantDifferential(pose, y, valueless));
	EXPECT_EQ(probe.denseCalls + probe.sparseCalls, 2);
}

TEST(FunctionInterface, TypedFrontEndsCountAndTypeErasedOnesDoNot)
{
	PoseProbe probe(0, 0);
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	double y = 0.0;
	probe.value(pose, y);
	probe.succeeds = false;
	probe.value(pose, y);
	probe.succeeds = true;
	probe.value(pose, y);
	// The failed call is counted too: three calls, three counts.
	EXPECT_EQ(probe.valueEvaluationCount(), 3u);
	EXPECT_EQ(probe.differentialEvaluationCount(), 0u);

	DenseMatrix dense = DenseMatrix::Zero(1, 1);
	DenseJacobianRef denseView(dense);
	probe.valueAndDifferential(pose, y, denseView);
	SparseMatrix sparse = fullSparsityPattern(1, 1);
	SparseJacobianRef sparseView(sparse);
	probe.valueAndDifferential(pose, y, sparseView);
	EXPECT_EQ(probe.differentialEvaluationCount(), 2u);
	// The differential timer is stopped once the calls return.
	EXPECT_FALSE(probe.differentialEvaluationTimer().isRunning());

	probe.AbstractFunctionBase::value(AnyConstRef(pose), AnyRef(y));
	probe.AbstractFunctionBase::valueAndDifferential(AnyConstRef(pose), AnyRef(y), denseView);
	// Calls through the type-erased base leave both counts unchanged.
	EXPECT_EQ(probe.valueEvaluationCount(), 3u);
	EXPECT_EQ(probe.differentialEvaluationCount(), 2u);
}

TEST(FunctionInterface, CopiesTakeTheDimensionsOnly)
{
	PoseProbe probe(6, 1);
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	double y = 0.0;
	probe.value(pose, y);
	// The copy takes the dimensions, but its counter starts at zero while the original keeps 1.
	PoseProbe copy(probe);
	EXPECT_EQ(copy.domainDimension(), 6);
	EXPECT_EQ(copy.codomainDimension(), 1);
	EXPECT_EQ(copy.valueEvaluationCount(), 0u);
	EXPECT_EQ(probe.valueEvaluationCount(), 1u);
}

TEST(FunctionInterface, WritableDimensionChangesWhatTheBridgesAccept)
{
	PoseProbe probe(0, 1);
	AbstractFunctionBase& base = probe;
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	double y = 0.0;
	DenseMatrix J = DenseMatrix::Zero(2, 3);
	EXPECT_FALSE(base.valueAndDifferential(pose, y, DenseJacobianRef(J)));
	// Writing through this reference changes the codomain. A 2x3 Jacobian then passes, because the
	// zero domain skips the column check.
	base.codomainDimensionRef() = 2;
	EXPECT_EQ(probe.codomainDimension(), 2);
	EXPECT_TRUE(base.valueAndDifferential(pose, y, DenseJacobianRef(J)));
}
