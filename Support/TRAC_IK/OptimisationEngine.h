#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <Eigen/Core>
#include <kdl/chain.hpp>
#include <nlopt.h>

#include "Support/TRAC_IK/ChainKinematics.h"
#include "Support/TRAC_IK/JointLimits.h"

namespace TRAC_IK {

struct IkRequest;
class PoseError;
class SolveRace;

/// Sequential quadratic programming (NLopt's SLSQP) on the cost ½|pose error|²
/// within the joint-limit box, restarting from a random configuration whenever
/// a run ends in a local minimum. The first run starts from the request's seed.
/// It fails in other places than the Newton-Raphson engine (SQP treats the
/// limits as constraints instead of clamping), which is why the two race.
///
/// Not thread-safe: one solve() at a time; it owns its NLopt object.
class OptimisationEngine
{
public:
	OptimisationEngine(const KDL::Chain& chain, const JointLimits& limits);
	~OptimisationEngine();
	OptimisationEngine(const OptimisationEngine&) = delete;
	OptimisationEngine& operator=(const OptimisationEngine&) = delete;

	void seedRandom(std::uint64_t seed) { m_random.seed(seed); }
	/// Runs attempts and offers every solution to the race until the race is over.
	void solve(const IkRequest& request, SolveRace& race);

private:
	static double cost(unsigned size, const double* x, double* gradient, void* data);
	/// Evaluates the cost at m_point; fills m_gradient when asked.
	double evaluate(bool withGradient);

	ChainKinematics m_kinematics;
	JointLimits m_limits;
	std::mt19937_64 m_random;
	nlopt_opt m_optimiser = nullptr;
	/// Start and end of a run.
	Eigen::VectorXd m_q;
	/// Where the optimiser asks for the cost.
	Eigen::VectorXd m_point;
	Eigen::VectorXd m_gradient;
	std::vector<double> m_x;
	// Valid during solve() only.
	PoseError* m_error = nullptr;
	const SolveRace* m_race = nullptr;
};

}  // namespace TRAC_IK
