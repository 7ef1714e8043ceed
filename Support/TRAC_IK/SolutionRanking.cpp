#include "Support/TRAC_IK/SolutionRanking.h"

#include <utility>

#include <Eigen/SVD>

namespace TRAC_IK {

SolutionRanking::SolutionRanking(SolveType type, Eigen::VectorXd seed)
	: m_type(type)
	, m_seed(std::move(seed))
{}

double SolutionRanking::cost(const Eigen::VectorXd& q, const Eigen::Matrix<double, 6, Eigen::Dynamic>& jacobian) const
{
	switch (m_type)
	{
		case Distance: return (q - m_seed).squaredNorm();
		case Manip1:
		case Manip2:
		{
			const Eigen::VectorXd singularValues = Eigen::JacobiSVD<Eigen::MatrixXd>(jacobian).singularValues();
			// A chain with fewer joints than six has fewer singular values than rows:
			// the missing ones are zero, and so is its manipulability.
			if (singularValues.size() < 6 || singularValues[0] <= 0.0)
				return 0.0;
			if (m_type == Manip1)
				return -singularValues.prod();
			return -singularValues[singularValues.size() - 1] / singularValues[0];
		}
		case Speed:
		default: return 0.0;
	}
}

}  // namespace TRAC_IK
