#include "Support/TRAC_IK/NewtonRaphsonEngine.h"

#include "Support/TRAC_IK/IkRequest.h"
#include "Support/TRAC_IK/PoseError.h"
#include "Support/TRAC_IK/SolveRace.h"

namespace TRAC_IK {
namespace {

/// An attempt that has not reached the target after this many iterations is
/// circling or creeping along a limit; a fresh start is cheaper.
constexpr int maxIterationsPerAttempt = 60;
/// An attempt whose error has not dropped by this factor within stallWindow
/// iterations has stalled.
constexpr double stallFactor = 0.9;
constexpr int stallWindow = 8;
/// Levenberg-Marquardt damping: a share of the current cost plus a small floor,
/// so steps are cautious far from the target and nearly Gauss-Newton near it.
constexpr double dampingPerCost = 0.5;
constexpr double dampingFloor = 1e-9;

}  // namespace

NewtonRaphsonEngine::NewtonRaphsonEngine(const KDL::Chain& chain, const JointLimits& limits)
	: m_kinematics(chain)
	, m_limits(limits)
	, m_random(std::random_device{}())
{}

void NewtonRaphsonEngine::solve(const IkRequest& request, SolveRace& race)
{
	PoseError error(request.base_T_target, request.tolerances);
	m_q = request.seed;
	while (race.beginAttempt())
	{
		if (converge(request, error, race))
		{
			const double cost = request.ranking.ranks() ? request.ranking.cost(m_q, m_kinematics.jacobian()) : 0.0;
			race.offer(m_q, cost);
		}
		m_limits.sample(m_random, m_q);
	}
}

bool NewtonRaphsonEngine::converge(const IkRequest& request, PoseError& error, const SolveRace& race)
{
	const double acceptedCost = request.eps * request.eps;
	double windowStartCost = 0.0;
	for (int iteration = 0; iteration < maxIterationsPerAttempt; ++iteration)
	{
		m_kinematics.computePoseAndJacobian(m_q);
		error.evaluate(m_kinematics.base_T_tip(), m_kinematics.jacobian());
		const double cost = error.squaredNorm();
		if (cost < acceptedCost)
			return true;
		if (iteration % stallWindow == 0)
		{
			if (iteration > 0 && cost > stallFactor * windowStartCost)
				return false;
			windowStartCost = cost;
		}
		if (race.isOver())
			return false;

		const auto& jacobian = error.jacobian();
		m_normalMatrix.noalias() = jacobian.transpose() * jacobian;
		m_normalMatrix.diagonal().array() += dampingPerCost * cost + dampingFloor;
		m_factorisation.compute(m_normalMatrix);
		m_step.noalias() = jacobian.transpose() * error.excess();
		m_step = m_factorisation.solve(m_step);
		m_q += m_step;
		m_limits.clamp(m_q);
	}
	return false;
}

}  // namespace TRAC_IK
