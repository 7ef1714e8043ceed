/*
 * Limits how fast commanded joint torques change from one cycle to the next, by clamping each
 * entry against the last command, either into a new vector or in place. Also computes a
 * pseudo-inverse from a full singular-value decomposition, undamped or damped.
 */
#include "Source/Control/TorqueControllers/TorqueControlMath.h"

#include <algorithm>

#include <Eigen/SVD>

namespace Kestrova {
namespace Robotics {

Eigen::VectorXd saturateTorqueRate(const Eigen::VectorXd& computed, const Eigen::VectorXd& last)
{
	// Returns an empty vector rather than reading past the end of a shorter last.
	if (last.size() < computed.size())
		return {};
	Eigen::VectorXd saturated(computed.size());
	for (Eigen::Index i = 0; i < computed.size(); ++i)
	{
		const double difference = computed[i] - last[i];
		// Example: computed 2.0 and last 3.2 give a difference of -1.2, clamped to -1.0, so the
		// entry becomes 2.2.
		saturated[i] = last[i] + std::min(std::max(difference, -maxTorqueChangePerCycle), maxTorqueChangePerCycle);
	}
	return saturated;
}

void saturateTorqueRateInPlace(Eigen::VectorXd& torques, const Eigen::VectorXd& last)
{
	// Does no size check: last must have at least as many entries as torques.
	for (Eigen::Index i = 0; i < torques.size(); ++i)
	{
		const double difference = torques[i] - last[i];
		torques[i] = last[i] + std::min(std::max(difference, -maxTorqueChangePerCycle), maxTorqueChangePerCycle);
	}
}

void pseudoInverse(const Eigen::MatrixXd& M, Eigen::MatrixXd& result, bool damped)
{
	// A lambda of 0.2 gives lambda squared of 0.04, the damping term in each denominator.
	const double lambda = damped ? 0.2 : 0.0;
	const Eigen::JacobiSVD<Eigen::MatrixXd> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
	const Eigen::VectorXd& singularValues = svd.singularValues();

	// S has the shape of M; only the first min(m, n) diagonal entries are filled.
	Eigen::MatrixXd S = Eigen::MatrixXd::Zero(M.rows(), M.cols());
	for (Eigen::Index i = 0; i < singularValues.size(); ++i)
	{
		const double sigma = singularValues[i];
		const double denominator = sigma * sigma + lambda * lambda;
		// Undamped, a zero singular value has no inverse and contributes nothing.
		S(i, i) = denominator > 0.0 ? sigma / denominator : 0.0;
	}
	// V (n x n) times S transposed (n x m) times U transposed (m x m) gives the n x m result.
	result = svd.matrixV() * S.transpose() * svd.matrixU().transpose();
}

}  // namespace Robotics
}  // namespace Kestrova
