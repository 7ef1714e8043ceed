#pragma once

namespace TRAC_IK {

/// What a solve optimises once a solution exists.
enum SolveType
{
	/// Return the first solution found.
	Speed,
	/// Search for the whole budget; return the solution nearest the seed (sum of squared joint differences).
	Distance,
	/// Search for the whole budget; return the solution with the largest manipulability, sqrt(det(J Jᵀ)).
	Manip1,
	/// Search for the whole budget; return the best-conditioned solution (smallest over largest singular value of J).
	Manip2
};

}  // namespace TRAC_IK
