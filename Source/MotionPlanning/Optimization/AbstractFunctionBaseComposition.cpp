/*
 * Builds and evaluates a chain of type-erased functions. Both push_back paths reach append, which
 * updates the chain's dimensions and differential type. For each new member, append also allocates
 * the previous member's output buffer, a Jacobian buffer and a running product buffer, and every
 * evaluation reuses these. valueImpl threads the point through the intermediate buffers. The
 * differential paths also multiply each middle member's Jacobian onto the running product, then
 * multiply the last Jacobian by that product into the caller's matrix. A failing member is logged
 * with its position and ends the evaluation with false.
 */
#include "Source/MotionPlanning/Optimization/AbstractFunctionBaseComposition.h"

#include "Host/Core/Log.h"

#include <string>

namespace Kestrova::Robotics::MotionPlanning::Optimization {
namespace {

void logError(const std::string& text)
{
	if (Log::isAccepted(Log::Error, ""))
	{
		Log::log(Log::Error, "", text);
	}
}

// Index 0 is always reported as the first member, even in a one-member chain. The last member is
// named "last", and any other member is named by its index.
void logMemberFailure(std::size_t index, std::size_t memberCount)
{
	if (index == 0)
	{
		logError("Failed to compute the function 0 on the composition");
	}
	else if (index + 1 == memberCount)
	{
		logError("Failed to compute the last function  on the composition");
	}
	else
	{
		logError("Failed to compute the function " + std::to_string(index) + " on the composition");
	}
}

void logDifferentialsDoNotChain()
{
	logError("Cannot compute the differential of the composition: the domain dimension of a member differs from the "
			 "codomain dimension of the member before it");
}

}  // namespace

AbstractFunctionBaseComposition::~AbstractFunctionBaseComposition()
{
	sparseDifferentialBuffer.reset();
	partialProducts.clear();
	memberDifferentials.clear();
	intermediateBuffers.clear();
	// Resetting in this loop destroys the owned members in the order they were appended.
	for (std::unique_ptr<AbstractFunctionBase>& owned : ownedFunctions)
	{
		owned.reset();
	}
}

void AbstractFunctionBaseComposition::warnSelfInsertion()
{
	if (Log::isAccepted(Log::Warning, ""))
	{
		Log::log(Log::Warning, "", "Cannot add a composition to itself");
	}
}

// A null pointer is ignored. The object is appended before ownership moves into ownedFunctions,
// and the reference kept in functions stays valid because moving a unique_ptr does not move the
// object it points to.
AbstractFunctionBaseComposition& AbstractFunctionBaseComposition::pushOwned(std::unique_ptr<AbstractFunctionBase> f)
{
	if (!f)
	{
		return *this;
	}
	append(*f);
	ownedFunctions.push_back(std::move(f));
	return *this;
}

AbstractFunctionBaseComposition& AbstractFunctionBaseComposition::push_back(const AbstractFunctionBase& f)
{
	if (isThisChain(f))
	{
		warnSelfInsertion();
		return *this;
	}
	append(f);
	return *this;
}

void AbstractFunctionBaseComposition::append(const AbstractFunctionBase& f)
{
	const std::size_t n = functions.size();
	// The codomain dimension always follows the newest member, while the domain dimension is taken
	// from the first member only.
	codomainDimensionRef() = f.codomainDimension();
	if (n == 0)
	{
		domainDimensionRef() = f.domainDimension();
	}
	// diffType starts as Sparse and turns Dense at the first member whose type differs, after
	// which it stays Dense. The chain is therefore sparse only while every member reports Sparse.
	if (f.differentialType() != diffType)
	{
		diffType = Dense;
	}
	if (n >= 1)
	{
		// intermediateBuffers[i] receives the output of member i, so the buffer for the previous
		// member is added once a successor exists.
		intermediateBuffers.push_back(functions[n - 1].get().codomainBufferImpl());
		// A lone member writes straight into the caller's Jacobian, so member 0 gets its own
		// Jacobian buffer only when the second member arrives.
		if (n == 1)
		{
			memberDifferentials.push_back(getDiff(functions[0].get()));
		}
		memberDifferentials.push_back(getDiff(f));
		// For example, if f0 maps R3 to R2 (a 2x3 Jacobian) and f1 takes R4 (a 1x4 Jacobian), then
		// 4 differs from 2. differentialsChain becomes false for good, and no further products are
		// stored.
		if (detail::colsOf(memberDifferentials[n]) != detail::rowsOf(memberDifferentials[n - 1]))
		{
			differentialsChain = false;
		}
		// partialProducts[k] holds J[k+1]...J[0], and the last member's product is never stored. A
		// chain of m members therefore keeps m-2 products: with three members, only J1*J0.
		if (differentialsChain && n == 2)
		{
			partialProducts.push_back(detail::get_buffer_of_product(memberDifferentials[1], memberDifferentials[0]));
		}
		else if (differentialsChain && n >= 3)
		{
			partialProducts.push_back(detail::get_buffer_of_product(memberDifferentials[n - 1], partialProducts.back()));
		}
	}
	functions.push_back(std::cref(f));
}

MixedMatrix AbstractFunctionBaseComposition::getDiff(const AbstractFunctionBase& f)
{
	if (f.differentialType() != Dense)
	{
		// The sparse buffer holds the member's pattern compressed, so that multiplication writes
		// only its stored entries. Negative dimensions are clamped to 0 for the dense buffer.
		SparseMatrix pattern = f.differentialSparsityStructure();
		pattern.makeCompressed();
		return MixedMatrix(std::in_place_index<Sparse>, std::move(pattern));
	}
	return MixedMatrix(
		std::in_place_index<Dense>, DenseMatrix::Zero(std::max(f.codomainDimension(), 0), std::max(f.domainDimension(), 0)));
}

MixedRef AbstractFunctionBaseComposition::mixedMatrixToMixedRef(MixedMatrix& m)
{
	if (m.index() == Dense)
	{
		return MixedRef(std::in_place_index<Dense>, std::get<Dense>(m));
	}
	return MixedRef(std::in_place_index<Sparse>, std::get<Sparse>(m));
}

DifferentialType AbstractFunctionBaseComposition::differentialType() const
{
	return static_cast<DifferentialType>(diffType);
}

Any AbstractFunctionBaseComposition::codomainBufferImpl() const
{
	if (functions.empty())
	{
		return Any();
	}
	return functions.back().get().codomainBufferImpl();
}

bool AbstractFunctionBaseComposition::valueImpl(AnyConstRef& x, AnyRef& y) const
{
	const std::size_t n = functions.size();
	if (n == 0)
	{
		return false;
	}
	if (n == 1)
	{
		if (!functions[0].get().value(x, y))
		{
			logMemberFailure(0, n);
			return false;
		}
		return true;
	}
	// Two or more members: member 0 writes into the first buffer, middle members read the buffer
	// before theirs, and the last member writes into y.
	if (!functions[0].get().value(x, AnyRef(intermediateBuffers[0])))
	{
		logMemberFailure(0, n);
		return false;
	}
	for (std::size_t i = 1; i + 1 < n; ++i)
	{
		if (!functions[i].get().value(AnyConstRef(intermediateBuffers[i - 1]), AnyRef(intermediateBuffers[i])))
		{
			logMemberFailure(i, n);
			return false;
		}
	}
	if (!functions[n - 1].get().value(AnyConstRef(intermediateBuffers[n - 2]), y))
	{
		logMemberFailure(n - 1, n);
		return false;
	}
	return true;
}

// Requires at least two members; both callers handle the empty and the single-member chains before
// calling it.
bool AbstractFunctionBaseComposition::evaluateMembersWithDifferentials(AnyConstRef& x, AnyRef& y) const
{
	const std::size_t n = functions.size();
	if (!functions[0].get().valueAndVariantDifferential(
			x, AnyRef(intermediateBuffers[0]), mixedMatrixToMixedRef(memberDifferentials[0])))
	{
		logMemberFailure(0, n);
		return false;
	}
	for (std::size_t i = 1; i + 1 < n; ++i)
	{
		if (!functions[i].get().valueAndVariantDifferential(AnyConstRef(intermediateBuffers[i - 1]),
				AnyRef(intermediateBuffers[i]), mixedMatrixToMixedRef(memberDifferentials[i])))
		{
			logMemberFailure(i, n);
			return false;
		}
		// Only the middle members extend the running product: i = 1 multiplies onto J0, and later
		// i multiply onto partialProducts[i-2]. With four members, P0 = J1*J0 and P1 = J2*P0,
		// while J3 is left for the caller to multiply.
		const MixedMatrix& earlier = i == 1 ? memberDifferentials[0] : partialProducts[i - 2];
		detail::mixed_matrix_mul(memberDifferentials[i], earlier, partialProducts[i - 1]);
	}
	if (!functions[n - 1].get().valueAndVariantDifferential(
			AnyConstRef(intermediateBuffers[n - 2]), y, mixedMatrixToMixedRef(memberDifferentials[n - 1])))
	{
		logMemberFailure(n - 1, n);
		return false;
	}
	return true;
}

const MixedMatrix& AbstractFunctionBaseComposition::productOfEarlierDifferentials() const
{
	// A two-member chain stores no partial product, so J0 itself is the earlier product.
	return functions.size() == 2 ? memberDifferentials[0] : partialProducts.back();
}

bool AbstractFunctionBaseComposition::finalProductFits(Eigen::Index rows, Eigen::Index cols) const
{
	// For example, a chain from R3 through R2 to R1 needs a 1x3 Jacobian.
	return rows == detail::rowsOf(memberDifferentials.back()) && cols == detail::colsOf(productOfEarlierDifferentials());
}

bool AbstractFunctionBaseComposition::valueAndDifferentialDenseImpl(AnyConstRef& x, AnyRef& y, DenseJacobianRef& J) const
{
	const std::size_t n = functions.size();
	if (n == 0)
	{
		return false;
	}
	if (n == 1)
	{
		if (!functions[0].get().valueAndDifferential(x, y, J))
		{
			logMemberFailure(0, n);
			return false;
		}
		return true;
	}
	// This check and the size check run before any member is evaluated, so on failure no member
	// runs and nothing is written.
	if (!differentialsChain)
	{
		logDifferentialsDoNotChain();
		return false;
	}
	if (!finalProductFits(J.rows(), J.cols()))
	{
		return false;
	}
	if (!evaluateMembersWithDifferentials(x, y))
	{
		return false;
	}
	if (diffType == Dense)
	{
		detail::mixed_matrix_mul(
			memberDifferentials.back(), productOfEarlierDifferentials(), MixedRef(std::in_place_index<Dense>, J));
		return true;
	}
	// A sparse chain multiplies into a compressed buffer with the chain's pattern. The buffer is
	// built on the first call and reused, and its entries are then copied into the dense J.
	if (!sparseDifferentialBuffer)
	{
		sparseDifferentialBuffer = differentialSparsityStructure();
		sparseDifferentialBuffer->makeCompressed();
	}
	detail::mixed_matrix_mul(memberDifferentials.back(), productOfEarlierDifferentials(),
		MixedRef(std::in_place_index<Sparse>, *sparseDifferentialBuffer));
	copySparseIntoDense(*sparseDifferentialBuffer, J);
	return true;
}

bool AbstractFunctionBaseComposition::valueAndDifferentialSparseImpl(AnyConstRef& x, AnyRef& y, SparseJacobianRef& J) const
{
	const std::size_t n = functions.size();
	if (n == 0)
	{
		return false;
	}
	if (n == 1)
	{
		if (!functions[0].get().valueAndDifferential(x, y, J))
		{
			logMemberFailure(0, n);
			return false;
		}
		return true;
	}
	if (!differentialsChain)
	{
		logDifferentialsDoNotChain();
		return false;
	}
	// A dense chain writes through a dense view of J's value array, which only fits the full pattern.
	if (!finalProductFits(J.rows(), J.cols()) || !J.isCompressed() || (diffType == Dense && !hasFullPattern(J)))
	{
		return false;
	}
	if (!evaluateMembersWithDifferentials(x, y))
	{
		return false;
	}
	if (diffType == Dense)
	{
		detail::mixed_matrix_mul(memberDifferentials.back(), productOfEarlierDifferentials(),
			MixedRef(std::in_place_index<Dense>, denseViewOfFullPattern(J)));
	}
	else
	{
		detail::mixed_matrix_mul(
			memberDifferentials.back(), productOfEarlierDifferentials(), MixedRef(std::in_place_index<Sparse>, J));
	}
	return true;
}

SparseMatrix AbstractFunctionBaseComposition::differentialSparsityStructure() const
{
	const std::size_t n = functions.size();
	// An empty or non-chaining chain gets a matrix of the chain's size with no stored entries, and
	// a dense chain gets every entry.
	if (n == 0 || !differentialsChain)
	{
		return SparseMatrix(std::max(codomainDimension(), 0), std::max(domainDimension(), 0));
	}
	if (diffType == Dense)
	{
		return fullSparsityPattern(codomainDimension(), domainDimension());
	}
	if (n == 1)
	{
		return functions[0].get().differentialSparsityStructure();
	}
	const MixedMatrix last(std::in_place_index<Sparse>, functions[n - 1].get().differentialSparsityStructure());
	// For three or more members, the stored partial product J[n-2]...J[0] gives the earlier
	// pattern, and the result is its product with the last member's pattern.
	const MixedMatrix earlier = n == 2
		? MixedMatrix(std::in_place_index<Sparse>, functions[0].get().differentialSparsityStructure())
		: partialProducts.back();
	return std::get<Sparse>(detail::get_buffer_of_product(last, earlier));
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
