/*
 * Checks that a chain of vector maps, each feeding the next, matches the chain rule computed by
 * hand. `makeChain` builds dense and sparse sine maps and keeps direct callables to each member.
 * `expectedValueAndJacobian` walks those callables to get the reference value and the product of
 * Jacobians. The tests compare that reference with the composition through dense and sparse
 * Jacobian views. They also cover pattern coverage and caching, refused self-insertion, error
 * messages and untouched outputs when a member fails, a chain ending in a scalar, and Jacobians
 * the composition will not write.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionComposition.h"
#include "Source/MotionPlanning/Optimization/DenseLiftRnToR.h"
#include "TestFunctions.h"

#include <memory>
#include <string>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using Testing::DenseSineMap;
using Testing::SparseSineMap;
using VectorComposition = AbstractFunctionComposition<Eigen::VectorXd, Eigen::VectorXd>;

namespace {

// Members of a test chain: each maps R^dims[i] to R^dims[i+1], dense ('D') or sparse ('S').
struct Chain
{
	// Owns the members; the callables below reach them through raw pointers, so they are only
	// usable while this composition is alive.
	VectorComposition composition;
	// Index i here and in `jacobians` is member i of `composition`, in push order.
	std::vector<std::function<Eigen::VectorXd(const Eigen::VectorXd&)>> values;
	std::vector<std::function<Eigen::MatrixXd(const Eigen::VectorXd&)>> jacobians;
};

// Adds `kinds.size()` members, so `dims` needs at least `kinds.size() + 1` entries. For example,
// "SD" with {7, 5, 6, ...} gives a sparse 5x7 member then a dense 6x5 member, so the chain maps
// R^7 to R^6.
std::unique_ptr<Chain> makeChain(const std::string& kinds, const std::vector<int>& dims)
{
	auto chain = std::make_unique<Chain>();
	for (std::size_t i = 0; i < kinds.size(); ++i)
	{
		const int rows = dims[i + 1];
		const int cols = dims[i];
		if (kinds[i] == 'D')
		{
			auto member = std::make_unique<DenseSineMap>(Testing::denseMatrix(rows, cols, 0.5 * i));
			// The pointer is taken before the move because ownership passes to the composition,
			// while the lambdas still need to reach the member.
			DenseSineMap* raw = member.get();
			chain->values.push_back([raw](const Eigen::VectorXd& x) {
				Eigen::VectorXd y(raw->codomainDimension());
				// `valueImpl` takes the output view by non-const reference, so a named `Ref` over
				// `y` is needed.
				Eigen::Ref<Eigen::VectorXd> view(y);
				raw->valueImpl(x, view);
				return y;
			});
			chain->jacobians.push_back([raw](const Eigen::VectorXd& x) { return raw->jacobianAt(x); });
			chain->composition.push_back(std::move(member));
		}
		else
		{
			auto member = std::make_unique<SparseSineMap>(Testing::bandedMatrix(rows, cols, 1, 0.5 * i));
			SparseSineMap* raw = member.get();
			chain->values.push_back([raw](const Eigen::VectorXd& x) {
				Eigen::VectorXd y(raw->codomainDimension());
				Eigen::Ref<Eigen::VectorXd> view(y);
				raw->valueImpl(x, view);
				return y;
			});
			chain->jacobians.push_back([raw](const Eigen::VectorXd& x) { return raw->jacobianAt(x); });
			chain->composition.push_back(std::move(member));
		}
	}
	return chain;
}

// Chain rule by hand: the product of the member Jacobians at their own points.
void expectedValueAndJacobian(const Chain& chain, const Eigen::VectorXd& x, Eigen::VectorXd& value, Eigen::MatrixXd& jacobian)
{
	// Starts from the identity map: value x and the n x n identity Jacobian.
	value = x;
	jacobian = Eigen::MatrixXd::Identity(x.size(), x.size());
	for (std::size_t i = 0; i < chain.values.size(); ++i)
	{
		// Each member's Jacobian is evaluated at that member's input, so this line must run before
		// `value` is advanced. For "SD" this yields J1(f0(x)) * J0(x).
		jacobian = chain.jacobians[i](value) * jacobian;
		value = chain.values[i](value);
	}
}

}  // namespace

TEST(Composition, JacobiansEqualTheProductOfMixedMemberJacobians)
{
	struct ChainCase
	{
		std::string kinds;
		// In these cases the type is 1 only when every member is sparse; one dense member anywhere
		// makes it 0.
		int differentialType;
	};
	// The domain is always 7, and the output size is `dims[kinds.size()]`. For example, "SDS" ends
	// at `dims[3] = 4`.
	const std::vector<int> dims{7, 5, 6, 4, 8};
	for (const ChainCase& c : std::vector<ChainCase>{{"S", 1}, {"D", 0}, {"SS", 1}, {"SD", 0}, {"DS", 0}, {"DD", 0}, {"SSS", 1},
			 {"SDS", 0}, {"DSD", 0}, {"SSSS", 1}, {"DSSS", 0}})
	{
		SCOPED_TRACE(c.kinds);
		auto chain = makeChain(c.kinds, dims);
		VectorComposition& f = chain->composition;
		const int outputs = dims[c.kinds.size()];
		EXPECT_EQ(f.differentialType(), c.differentialType);
		EXPECT_EQ(f.domainDimension(), 7);
		EXPECT_EQ(f.codomainDimension(), outputs);

		// Seven evenly spaced values from -0.8 to 1.1, so every input coordinate is different and
		// non-zero.
		const Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(7, -0.8, 1.1);
		Eigen::VectorXd expectedValue;
		Eigen::MatrixXd expectedJacobian;
		expectedValueAndJacobian(*chain, x, expectedValue, expectedJacobian);

		Eigen::VectorXd y = Eigen::VectorXd::Zero(outputs);
		Eigen::Ref<Eigen::VectorXd> yView(y);
		ASSERT_TRUE(f.value(x, yView));
		EXPECT_TRUE(y.isApprox(expectedValue, 1e-12));

		DenseMatrix dense = DenseMatrix::Zero(outputs, 7);
		DenseJacobianRef denseView(dense);
		// The sparse buffer takes the composition's own pattern, so its stored entries are the
		// ones the composition expects to fill.
		SparseMatrix sparse = f.differentialSparsityStructure();
		SparseJacobianRef sparseView(sparse);
		// A second round with the same buffers must give the same results as the first, after
		// whatever the first call prepared.
		for (int round = 0; round < 2; ++round)
		{
			// Clearing `y` makes the value check below see what this call wrote, not what the
			// previous round left.
			y.setZero();
			ASSERT_TRUE(f.valueAndDifferential(x, yView, denseView));
			EXPECT_LE((Eigen::MatrixXd(dense) - expectedJacobian).cwiseAbs().maxCoeff(), 1e-12);
			EXPECT_TRUE(y.isApprox(expectedValue, 1e-12));
			ASSERT_TRUE(f.valueAndDifferential(x, yView, sparseView));
			EXPECT_LE((Eigen::MatrixXd(sparse) - expectedJacobian).cwiseAbs().maxCoeff(), 1e-12);
		}
		// The pattern covers every entry that can be non-zero.
		SparseMatrix stored = f.differentialSparsityStructure();
		// Setting every stored value to 1 turns the pattern into a mask. The check then requires
		// each non-zero of the expected Jacobian to sit at a stored position.
		std::fill(stored.valuePtr(), stored.valuePtr() + stored.nonZeros(), 1.0);
		const Eigen::MatrixXd storedMask(stored);
		EXPECT_TRUE((expectedJacobian.array() == 0.0 || storedMask.array() == 1.0).all());
	}
}

TEST(Composition, SparseChainKeepsStructuralZerosAndComputesItsPatternOnce)
{
	// Two members whose product cancels in one entry: [1 1] x [1; -1] = 0, still stored.
	SparseMatrix a(1, 2);
	a.insert(0, 0) = 1.0;
	a.insert(0, 1) = 1.0;
	SparseMatrix b(2, 1);
	b.insert(0, 0) = 1.0;
	b.insert(1, 0) = -1.0;
	auto chain = std::make_unique<VectorComposition>();
	// `b` maps R^1 to R^2 and runs first; `a` maps back to R^1. Their pattern product is a single
	// 1x1 entry.
	chain->push_back(std::make_unique<SparseSineMap>(b));
	auto last = std::make_unique<SparseSineMap>(a);
	SparseSineMap* lastMember = last.get();
	chain->push_back(std::move(last));

	SparseMatrix pattern = chain->differentialSparsityStructure();
	ASSERT_EQ(pattern.nonZeros(), 1);
	SparseJacobianRef patternView(pattern);
	Eigen::VectorXd x = Eigen::VectorXd::Zero(1);
	Eigen::VectorXd y(1);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	ASSERT_TRUE(chain->valueAndDifferential(x, yView, patternView));
	EXPECT_EQ(pattern.nonZeros(), 1);
	// After the evaluation at x = 0 the one entry is still stored, with value 0, rather than
	// pruned.
	EXPECT_EQ(pattern.valuePtr()[0], 0.0);

	// Two dense evaluations must raise the last member's pattern request count by exactly one.
	// This shows the dense path fetches that pattern once and reuses it.
	const int requestsBefore = lastMember->patternRequests;
	DenseMatrix dense(1, 1);
	DenseJacobianRef denseView(dense);
	ASSERT_TRUE(chain->valueAndDifferential(x, yView, denseView));
	ASSERT_TRUE(chain->valueAndDifferential(x, yView, denseView));
	EXPECT_EQ(lastMember->patternRequests, requestsBefore + 1);
}

TEST(Composition, PushingAChainIntoItselfIsRefusedAndLeavesItIntact)
{
	auto owner = std::make_unique<VectorComposition>();
	owner->push_back(std::make_unique<SparseSineMap>(Testing::bandedMatrix(3, 4, 1, 0.0)));
	VectorComposition* chain = owner.get();

	Log::ScopedCapture capture(Log::Debug);
	// Pushing the owning pointer of the chain into itself is refused. The refused `unique_ptr` is
	// not consumed, as the check on `owner` below shows.
	chain->push_back(std::move(owner));
	// The by-reference overload is refused in the same way, and each refusal logs the same
	// warning.
	chain->push_back(static_cast<const AbstractFunctionBase&>(*chain));
	EXPECT_EQ(capture->texts(Log::Warning, ""),
		(std::vector<std::string>{"Cannot add a composition to itself", "Cannot add a composition to itself"}));
	ASSERT_EQ(owner.get(), chain);
	EXPECT_EQ(chain->size(), 1u);
	// Still just the banded 3x4 member: domain 4, codomain 3, sparse.
	EXPECT_EQ(chain->domainDimension(), 4);
	EXPECT_EQ(chain->codomainDimension(), 3);
	EXPECT_EQ(chain->differentialType(), Sparse);
}

TEST(Composition, FailingMembersAreNamedInTheLog)
{
	struct FailureCase
	{
		std::size_t members;
		std::size_t failing;
		std::string message;
	};
	// Members before the last are named by index, the last one by "last function". A single-member
	// chain still names member 0 by index. The double space is part of the message.
	const std::vector<FailureCase> cases{
		{1, 0, "Failed to compute the function 0 on the composition"},
		{3, 0, "Failed to compute the function 0 on the composition"},
		{3, 1, "Failed to compute the function 1 on the composition"},
		{2, 1, "Failed to compute the last function  on the composition"},
		{3, 2, "Failed to compute the last function  on the composition"},
	};
	for (const FailureCase& c : cases)
	{
		VectorComposition chain;
		std::vector<DenseSineMap*> members;
		for (std::size_t i = 0; i < c.members; ++i)
		{
			auto member = std::make_unique<DenseSineMap>(Testing::denseMatrix(3, 3, static_cast<double>(i)));
			members.push_back(member.get());
			chain.push_back(std::move(member));
		}
		members[c.failing]->failing = true;
		Eigen::VectorXd x = Eigen::VectorXd::Ones(3);
		// The 42 sentinels show whether the failed call wrote `y` or `J` at all.
		Eigen::VectorXd y = Eigen::VectorXd::Constant(3, 42.0);
		Eigen::Ref<Eigen::VectorXd> yView(y);
		DenseMatrix J = DenseMatrix::Constant(3, 3, 42.0);
		DenseJacobianRef JView(J);

		Log::ScopedCapture capture(Log::Debug);
		EXPECT_FALSE(chain.value(x, yView));
		EXPECT_FALSE(chain.valueAndDifferential(x, yView, JView));
		// One error per failed call, and there are two calls.
		EXPECT_EQ(capture->texts(Log::Error, ""), (std::vector<std::string>{c.message, c.message}));
		// When a member before the last fails, `y` is left untouched, so later members were not
		// reached.
		if (c.failing + 1 < c.members)
		{
			EXPECT_EQ(y, Eigen::VectorXd::Constant(3, 42.0)) << "later members are not evaluated";
		}
		// The single-member case is excluded from this check.
		if (c.members >= 2)
		{
			EXPECT_EQ(J, DenseMatrix::Constant(3, 3, 42.0)) << "J is written only after every member succeeded";
		}
	}
}

TEST(Composition, ScalarChainEndsInADouble)
{
	AbstractFunctionComposition<Eigen::VectorXd, double> chain;
	// An empty chain reports codomain 0; it becomes 1 once the scalar member is added.
	EXPECT_EQ(chain.codomainDimension(), 0);
	chain.push_back(std::make_unique<SparseSineMap>(Testing::bandedMatrix(4, 5, 1, 0.2)));
	// Takes the 4 outputs of the banded 4x5 member and returns their squared norm, with gradient
	// 2x^T. A sparse member followed by this dense one makes the whole chain Dense.
	chain.push_back(std::make_unique<DenseLiftRnToR>(
		4, DenseLiftRnToR::Callable([](const Eigen::Ref<const Eigen::VectorXd>& x, double& y, std::optional<DenseJacobianRef> J) {
			y = x.squaredNorm();
			if (J)
			{
				*J = 2.0 * x.transpose();
			}
			return true;
		})));
	EXPECT_EQ(chain.codomainDimension(), 1);
	EXPECT_EQ(chain.differentialType(), Dense);
	EXPECT_TRUE(chain.finiteDifferenceDifferentialCheck(Eigen::VectorXd::LinSpaced(5, -1.0, 1.0), 1e-3, 1e-7, true));

	double y = 0.0;
	DenseMatrix gradient(1, 5);
	ASSERT_TRUE(chain.valueAndDifferential(Eigen::VectorXd::Ones(5), y, DenseJacobianRef(gradient)));
	EXPECT_GT(y, 0.0);

	// The codomain buffer holds an optional reference to a double. After copying the `Any`, the
	// test expects that reference to be set and to read 1.0.
	Any buffer = chain.codomainBufferImpl();
	Any copy = buffer;
	auto reference = copy.get<std::optional<std::reference_wrapper<double>>>();
	ASSERT_TRUE(reference);
	ASSERT_TRUE(reference->get().has_value());
	EXPECT_EQ(reference->get()->get(), 1.0);
}

TEST(Composition, RefusesJacobiansItCannotWriteSafely)
{
	// Dense 3x4 then sparse 2x3: domain 4, codomain 2, and differential type Dense because one
	// member is dense.
	auto chain = makeChain("DS", {4, 3, 2});
	Eigen::VectorXd x = Eigen::VectorXd::Ones(4);
	Eigen::VectorXd y(2);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	SparseMatrix partial(2, 4);
	partial.insert(0, 0) = 1.0;
	partial.makeCompressed();
	SparseJacobianRef partialView(partial);
	// A one-entry pattern is refused for this chain; it needs the full pattern.
	EXPECT_FALSE(chain->composition.valueAndDifferential(x, yView, partialView)) << "a dense chain needs the full pattern";
	DenseMatrix wrongShape(3, 4);
	DenseJacobianRef wrongShapeView(wrongShape);
	// The rows must equal the codomain of 2, so a 3x4 matrix is refused.
	EXPECT_FALSE(chain->composition.valueAndDifferential(x, yView, wrongShapeView));

	VectorComposition unchained;
	unchained.push_back(std::make_unique<DenseSineMap>(Testing::denseMatrix(2, 3, 0.0)));
	// These members do not chain: the first yields 2 values, but the second takes 4. The
	// evaluation fails and logs exactly one error.
	unchained.push_back(std::make_unique<DenseSineMap>(Testing::denseMatrix(5, 4, 0.0)));
	DenseMatrix J(5, 3);
	DenseJacobianRef JView(J);
	Eigen::VectorXd point = Eigen::VectorXd::Ones(3);
	Eigen::VectorXd value(5);
	Eigen::Ref<Eigen::VectorXd> valueView(value);
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(unchained.valueAndDifferential(point, valueView, JView));
	EXPECT_EQ(capture->texts(Log::Error, "").size(), 1u);
}
