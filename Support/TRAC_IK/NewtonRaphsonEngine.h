#pragma once

#include <cstdint>
#include <random>

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <kdl/chain.hpp>

#include "Support/TRAC_IK/ChainKinematics.h"
#include "Support/TRAC_IK/JointLimits.h"

namespace TRAC_IK {

struct IkRequest;
class PoseError;
class SolveRace;

/// Damped Newton-Raphson on the pose error, clamped to the joint limits, that
/// restarts from a random configuration whenever an attempt stalls (the usual
/// way a clamped Newton iteration fails is to push against a limit forever).
/// The first attempt starts from the request's seed.
///
/// Not thread-safe: one solve() at a time; it keeps its scratch buffers.
class NewtonRaphsonEngine
{
public:
	NewtonRaphsonEngine(const KDL::Chain& chain, const JointLimits& limits);

	void seedRandom(std::uint64_t seed) { m_random.seed(seed); }
	/// Runs attempts and offers every solution to the race until the race is over.
	void solve(const IkRequest& request, SolveRace& race);

private:
	/// One attempt from m_q; true when m_q reached the target.
	bool converge(const IkRequest& request, PoseError& error, const SolveRace& race);

	ChainKinematics m_kinematics;
	JointLimits m_limits;
	std::mt19937_64 m_random;
	Eigen::VectorXd m_q;
	Eigen::VectorXd m_step;
	Eigen::MatrixXd m_normalMatrix;
	Eigen::LDLT<Eigen::MatrixXd> m_factorisation;
};

}  // namespace TRAC_IK
