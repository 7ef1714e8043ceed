#pragma once

#include <Eigen/Core>

#include "Support/TRAC_IK/SolveType.h"

namespace TRAC_IK {

/// Orders solutions by the solve type's criterion: a lower cost is better.
class SolutionRanking
{
public:
	SolutionRanking(SolveType type, Eigen::VectorXd seed);

	/// Whether the cost matters at all (Speed takes the first solution).
	bool ranks() const { return m_type != Speed; }
	/// Cost of a solution, given the tip Jacobian at that solution.
	double cost(const Eigen::VectorXd& q, const Eigen::Matrix<double, 6, Eigen::Dynamic>& jacobian) const;

private:
	SolveType m_type;
	Eigen::VectorXd m_seed;
};

}  // namespace TRAC_IK
