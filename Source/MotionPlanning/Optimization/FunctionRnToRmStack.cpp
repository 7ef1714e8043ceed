/*
 * Stacks functions of one domain vertically. accept decides admission and grows the domain,
 * codomain, differential type and row-start scratch. members holds every admitted function in
 * order, and ownedMembers keeps the owned ones alive. Each evaluation walks members with a running
 * row offset, giving member i the slice of y and of the Jacobian that follows the earlier members'
 * rows. The sparse path rebuilds row starts in the shared mutable memberRowStarts, so evaluations
 * of one stack must not overlap.
 */
#include "Source/MotionPlanning/Optimization/FunctionRnToRmStack.h"

#include "Host/Core/Log.h"

#include <algorithm>
#include <string>

namespace Kestrova::Robotics::MotionPlanning::Optimization {
namespace {

void logMemberFailure(std::size_t index)
{
	if (Log::isAccepted(Log::Error, ""))
	{
		Log::log(Log::Error, "", "Failed to evaluate function in vertical stack at index " + std::to_string(index));
	}
}

}  // namespace

FunctionRnToRmStack::FunctionRnToRmStack()
	: Member(0, 0)
{}

FunctionRnToRmStack FunctionRnToRmStack::createEmpty()
{
	return FunctionRnToRmStack();
}

FunctionRnToRmStack::FunctionRnToRmStack(std::unique_ptr<Member> function)
	: FunctionRnToRmStack()
{
	pushOwned(std::move(function));
}

FunctionRnToRmStack::FunctionRnToRmStack(std::vector<std::unique_ptr<Member>> functions)
	: FunctionRnToRmStack()
{
	for (std::unique_ptr<Member>& function : functions)
	{
		pushOwned(std::move(function));
	}
}

FunctionRnToRmStack::~FunctionRnToRmStack()
{
	// Owned members are destroyed front to back, in push order, before the vectors themselves are
	// freed.
	for (std::unique_ptr<Member>& owned : ownedMembers)
	{
		owned.reset();
	}
}

void FunctionRnToRmStack::warnSelfInsertion()
{
	if (Log::isAccepted(Log::Warning, ""))
	{
		Log::log(Log::Warning, "", "Cannot add a composition to itself");
	}
}

bool FunctionRnToRmStack::accept(const Member& f)
{
	// While domainDim is 0 the candidate's domain dimension is taken over, even when the candidate
	// is then refused for having no rows.
	if (domainDim == 0)
	{
		domainDim = f.domainDimension();
	}
	if (f.domainDimension() != domainDim || f.codomainDimension() <= 0)
	{
		return false;
	}
	// One member that differs from the current type makes the stack Sparse for good. For example,
	// Dense then Sparse gives Sparse, and a later Dense member leaves it Sparse.
	if (f.differentialType() != stackDifferentialType)
	{
		stackDifferentialType = Sparse;
	}
	codomainDim += f.codomainDimension();
	// The scratch holds one start per row plus an end for the largest member. For example, members
	// of 2 and 5 rows leave it 6 long.
	memberRowStarts.resize(std::max(memberRowStarts.size(), static_cast<std::size_t>(f.codomainDimension()) + 1));
	members.push_back(std::cref(f));
	return true;
}

FunctionRnToRmStack& FunctionRnToRmStack::pushOwned(std::unique_ptr<Member> f)
{
	// A refused owned function goes out of scope at the end of this call and is destroyed.
	if (f && accept(*f))
	{
		ownedMembers.push_back(std::move(f));
	}
	return *this;
}

FunctionRnToRmStack& FunctionRnToRmStack::push_back(const Member& f)
{
	// Only a borrowed f passes here, so a refusal leaves it untouched.
	if (&f == static_cast<const Member*>(this))
	{
		warnSelfInsertion();
		return *this;
	}
	accept(f);
	return *this;
}

DifferentialType FunctionRnToRmStack::differentialType() const
{
	return static_cast<DifferentialType>(stackDifferentialType);
}

SparseMatrix FunctionRnToRmStack::differentialSparsityStructure() const
{
	const int rows = std::max(codomainDim, 0);
	const int cols = std::max(domainDim, 0);
	std::vector<Eigen::Triplet<double, int>> entries;
	int rowOffset = 0;
	for (const Member& member : members)
	{
		const int memberRows = member.codomainDimension();
		// accept admits no member without rows, so this stops the walk only if a member's row
		// count has since dropped below 1.
		if (memberRows < 1)
		{
			break;
		}
		const SparseMatrix pattern = member.differentialSparsityStructure();
		// Only the member's first memberRows outer vectors are read, and columns beyond the
		// stack's domain are dropped, so the result never exceeds rows x cols.
		for (int row = 0; row < std::min<int>(pattern.outerSize(), memberRows); ++row)
		{
			for (SparseMatrix::InnerIterator it(pattern, row); it; ++it)
			{
				if (it.col() < cols)
				{
					entries.emplace_back(rowOffset + row, it.col(), it.value());
				}
			}
		}
		rowOffset += memberRows;
	}
	SparseMatrix result(rows, cols);
	// setFromTriplets sums duplicate entries. makeCompressed then gives the compressed form that
	// the sparse evaluation requires.
	result.setFromTriplets(entries.begin(), entries.end());
	result.makeCompressed();
	return result;
}

bool FunctionRnToRmStack::argumentsFit(Eigen::Index pointSize, Eigen::Index valueSize) const
{
	return fitsDimension(pointSize, domainDim) && fitsDimension(valueSize, codomainDim);
}

bool FunctionRnToRmStack::valueImpl(DomainArg x, CodomainArg y) const
{
	if (!argumentsFit(x.size(), y.size()))
	{
		return false;
	}
	Eigen::Index rowOffset = 0;
	for (std::size_t i = 0; i < members.size(); ++i)
	{
		const Member& member = members[i];
		const int memberRows = member.codomainDimension();
		// The walk stops here rather than skipping the member, since the later members' rows would
		// then be misaligned.
		if (memberRows < 1)
		{
			return false;
		}
		// For example, members of 2 and 3 rows get y[0..1], then y[2..4].
		Eigen::Ref<Eigen::VectorXd> segment = y.segment(rowOffset, memberRows);
		if (!member.value(x, segment))
		{
			logMemberFailure(i);
			return false;
		}
		rowOffset += memberRows;
	}
	return true;
}

bool FunctionRnToRmStack::valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const
{
	if (!argumentsFit(x.size(), y.size()) || !fitsDimension(J.cols(), domainDim) || !fitsDimension(J.rows(), codomainDim))
	{
		return false;
	}
	Eigen::Index rowOffset = 0;
	for (std::size_t i = 0; i < members.size(); ++i)
	{
		const Member& member = members[i];
		const int memberRows = member.codomainDimension();
		if (memberRows < 1)
		{
			return false;
		}
		Eigen::Ref<Eigen::VectorXd> segment = y.segment(rowOffset, memberRows);
		// The member writes only its own block of rows in J.
		DenseJacobianRef block = J.middleRows(rowOffset, memberRows);
		if (!member.valueAndDifferential(x, segment, block))
		{
			logMemberFailure(i);
			return false;
		}
		rowOffset += memberRows;
	}
	return true;
}

bool FunctionRnToRmStack::valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const
{
	if (!argumentsFit(x.size(), y.size()) || !fitsDimension(J.cols(), domainDim) || !fitsDimension(J.rows(), codomainDim))
	{
		return false;
	}
	// An empty stack has nothing to write, so J is accepted in any storage form.
	if (members.empty())
	{
		return true;
	}
	// The split below reads J's outer index array as row starts, which is valid only in compressed
	// form.
	if (!J.isCompressed())
	{
		return false;
	}
	const int* rowStarts = J.outerIndexPtr();
	Eigen::Index rowOffset = 0;
	for (const Member& member : members)
	{
		const int memberRows = member.codomainDimension();
		if (memberRows < 1)
		{
			return false;
		}
		// The member sees its rows as a matrix of its own, sharing J's storage.
		const int first = rowStarts[rowOffset];
		for (int row = 0; row <= memberRows; ++row)
		{
			// For example, J row starts 0, 3, 5, 9 with a 2-row member at offset 1 give first = 3
			// and rebased starts 0, 2, 6.
			memberRowStarts[row] = rowStarts[rowOffset + row] - first;
		}
		// The map points at J's own column indices and values from first onward, so the member's
		// writes land in J. Its nonzero count is the rebased end of its last row.
		SparseJacobianMap rows(memberRows, J.cols(), memberRowStarts[memberRows], memberRowStarts.data(),
			J.innerIndexPtr() + first, J.valuePtr() + first);
		SparseJacobianRef block(rows);
		Eigen::Ref<Eigen::VectorXd> segment = y.segment(rowOffset, memberRows);
		if (!member.valueAndDifferential(x, segment, block))
		{
			return false;
		}
		rowOffset += memberRows;
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
