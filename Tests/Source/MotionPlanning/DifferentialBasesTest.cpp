/*
 * Checks the adapters that let a function written with only a dense Jacobian, or only a sparse
 * one, answer the other kind of request. `DenseTranslation` fills a full Jacobian of a pose.
 * `SparseTranslation` fills a three-entry diagonal pattern and counts how often that pattern is
 * requested. The tests cover the pattern a dense function reports, the order sparse values are
 * copied in, refusal of partial patterns, pattern caching and evaluation counts on the
 * dense-from-sparse path, and the dense result when the sparse implementation fails.
 */
#include <gtest/gtest.h>

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"

#include <Eigen/Geometry>

#include <vector>

using namespace Kestrova::Robotics::MotionPlanning::Optimization;

namespace {

// y = scale * translation, computed densely: J = [scale * I, 0] over [translation; rotation].
class DenseTranslation : public AbstractFunctionDenseDifferential<Eigen::Isometry3d, Eigen::VectorXd>
{
public:
	// The declared dimensions can differ from the 3x6 the implementation writes; only the pattern
	// test varies them.
	explicit DenseTranslation(int domain = 6, int codomain = 3)
		: AbstractFunctionDenseDifferential<Eigen::Isometry3d, Eigen::VectorXd>(domain, codomain)
	{}

	Any codomainBufferImpl() const override { return Any(Eigen::VectorXd::Zero(3).eval()); }

	bool valueImpl(const Eigen::Isometry3d& x, Eigen::Ref<Eigen::VectorXd>& y) const override
	{
		y = 2.0 * x.translation();
		return true;
	}

	// Beyond the 2.0 diagonal, J(0,3) = 0.1, J(1,4) = 0.2 and J(2,5) = 0.3. These off-diagonal
	// values make a wrong copy order show up in the sparse comparison.
	bool valueAndDifferentialDenseImpl(
		const Eigen::Isometry3d& x, Eigen::Ref<Eigen::VectorXd>& y, DenseJacobianRef& J) const override
	{
		y = 2.0 * x.translation();
		J.setZero();
		for (int i = 0; i < 3; ++i)
		{
			J(i, i) = 2.0;
			J(i, 3 + i) = 0.1 * (i + 1);
		}
		return true;
	}
};

// The same map computed sparsely on the pattern of its three diagonal entries.
class SparseTranslation : public AbstractFunctionSparseDifferential<Eigen::Isometry3d, Eigen::VectorXd>
{
public:
	SparseTranslation()
		: AbstractFunctionSparseDifferential<Eigen::Isometry3d, Eigen::VectorXd>(6, 3)
	{}

	// Marked `const`, so the counter is `mutable`.
	SparseMatrix differentialSparsityStructure() const override
	{
		++patternRequests;
		SparseMatrix pattern(3, 6);
		for (int i = 0; i < 3; ++i)
		{
			pattern.insert(i, i) = 1.0;
		}
		pattern.makeCompressed();
		return pattern;
	}

	Any codomainBufferImpl() const override { return Any(Eigen::VectorXd::Zero(3).eval()); }

	bool valueImpl(const Eigen::Isometry3d& x, Eigen::Ref<Eigen::VectorXd>& y) const override
	{
		y = 2.0 * x.translation();
		return succeeds;
	}

	bool valueAndDifferentialSparseImpl(
		const Eigen::Isometry3d& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override
	{
		y = 2.0 * x.translation();
		// Writes 2, 3, 4 in storage order, so the dense result shows which stored entry landed
		// where.
		for (int i = 0; i < J.nonZeros(); ++i)
		{
			J.valuePtr()[i] = 2.0 + i;
		}
		return succeeds;
	}

	// When false, both implementations still write `y` but report failure.
	bool succeeds = true;
	mutable int patternRequests = 0;
};

}  // namespace

TEST(DifferentialBases, DenseFunctionsStateTheFullPattern)
{
	struct PatternCase
	{
		int codomain;
		int domain;
		Eigen::Index storedEntries;
	};
	// For codomain 2 and domain 3 all 6 entries are stored. A zero dimension on either side gives
	// an empty pattern.
	for (const PatternCase& c : std::vector<PatternCase>{{2, 3, 6}, {0, 3, 0}, {2, 0, 0}, {3, 6, 18}})
	{
		const SparseMatrix pattern = DenseTranslation(c.domain, c.codomain).differentialSparsityStructure();
		EXPECT_EQ(pattern.rows(), c.codomain);
		EXPECT_EQ(pattern.cols(), c.domain);
		EXPECT_EQ(pattern.nonZeros(), c.storedEntries);
		EXPECT_TRUE(pattern.isCompressed());
		EXPECT_TRUE(pattern.nonZeros() == 0 || (Eigen::MatrixXd(pattern).array() == 1.0).all());
	}
	EXPECT_EQ(DenseTranslation().differentialType(), 0);
	EXPECT_EQ(SparseTranslation().differentialType(), 1);
}

TEST(DifferentialBases, SparseFromDenseWritesTheRowMajorValuesAndCountsTwice)
{
	DenseTranslation f;
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	pose.translation() << 1.0, 2.0, 3.0;
	Eigen::VectorXd y = Eigen::VectorXd::Zero(3);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	SparseMatrix J = f.differentialSparsityStructure();
	SparseJacobianRef JView(J);

	ASSERT_TRUE(f.valueAndDifferential(pose, yView, JView));
	// One sparse request on a dense-only function raises the differential count by two.
	EXPECT_EQ(f.differentialEvaluationCount(), 2u);
	EXPECT_TRUE(y.isApprox(Eigen::Vector3d(2.0, 4.0, 6.0)));
	DenseMatrix expected = DenseMatrix::Zero(3, 6);
	Eigen::VectorXd dummy(3);
	Eigen::Ref<Eigen::VectorXd> dummyView(dummy);
	DenseJacobianRef expectedView(expected);
	f.valueAndDifferentialDenseImpl(pose, dummyView, expectedView);
	// Compares the sparse value array with the dense matrix's storage position by position, so the
	// 18 entries must come out in the same order.
	for (int k = 0; k < 18; ++k)
	{
		EXPECT_EQ(J.valuePtr()[k], expected.data()[k]) << k;
	}
}

TEST(DifferentialBases, SparseFromDenseRefusesAPartialPattern)
{
	DenseTranslation f;
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	Eigen::VectorXd y = Eigen::VectorXd::Zero(3);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	SparseMatrix J(3, 6);
	J.insert(0, 0) = 1.0;
	J.makeCompressed();
	SparseJacobianRef JView(J);
	// The one-entry pattern is refused, and its stored value keeps the 1.0 set above.
	EXPECT_FALSE(f.valueAndDifferential(pose, yView, JView));
	EXPECT_EQ(J.valuePtr()[0], 1.0);
}

TEST(DifferentialBases, DenseFromSparseFetchesThePatternOnce)
{
	SparseTranslation f;
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	Eigen::VectorXd y = Eigen::VectorXd::Zero(3);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	DenseMatrix J = DenseMatrix::Constant(3, 6, 42.0);
	DenseJacobianRef JView(J);

	ASSERT_TRUE(f.valueAndDifferential(pose, yView, JView));
	J.setConstant(42.0);
	ASSERT_TRUE(f.valueAndDifferential(pose, yView, JView));
	// Two calls fetch the pattern once and count two evaluations each.
	EXPECT_EQ(f.patternRequests, 1);
	EXPECT_EQ(f.differentialEvaluationCount(), 4u);
	DenseMatrix expected = DenseMatrix::Zero(3, 6);
	expected(0, 0) = 2.0;
	expected(1, 1) = 3.0;
	expected(2, 2) = 4.0;
	// Entries outside the pattern are zeroed over the 42 fill. The diagonal holds 2, 3, 4 from the
	// sparse implementation.
	EXPECT_EQ(J, expected);
}

TEST(DifferentialBases, FailingSparseImplementationLeavesTheDenseJacobianZero)
{
	SparseTranslation f;
	f.succeeds = false;
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	Eigen::VectorXd y = Eigen::VectorXd::Zero(3);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	DenseMatrix J = DenseMatrix::Constant(3, 6, 42.0);
	DenseJacobianRef JView(J);
	EXPECT_FALSE(f.valueAndDifferential(pose, yView, JView));
	// On failure every entry is zero, not the 42 fill.
	EXPECT_TRUE(J.isZero(0.0));
}
