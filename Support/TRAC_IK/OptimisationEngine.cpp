#include "Support/TRAC_IK/OptimisationEngine.h"

#include <algorithm>
#include <chrono>

#include "Support/TRAC_IK/IkRequest.h"
#include "Support/TRAC_IK/PoseError.h"
#include "Support/TRAC_IK/SolveRace.h"

namespace TRAC_IK {
namespace {

/// A run that has not converged after this many evaluations sits in a shallow
/// valley; a fresh start is cheaper.
constexpr int maxEvaluationsPerRun = 100;
constexpr double stepTolerance = 1e-10;

}  // namespace

OptimisationEngine::OptimisationEngine(const KDL::Chain& chain, const JointLimits& limits)
	: m_kinematics(chain)
	, m_limits(limits)
	, m_random(std::random_device{}())
{
	const unsigned size = static_cast<unsigned>(limits.size());
	m_optimiser = nlopt_create(NLOPT_LD_SLSQP, size);
	if (!m_optimiser)
		return;
	nlopt_set_lower_bounds(m_optimiser, limits.lower().data());
	nlopt_set_upper_bounds(m_optimiser, limits.upper().data());
	nlopt_set_min_objective(m_optimiser, &OptimisationEngine::cost, this);
	nlopt_set_xtol_abs1(m_optimiser, stepTolerance);
	nlopt_set_maxeval(m_optimiser, maxEvaluationsPerRun);
	m_x.resize(size);
}

OptimisationEngine::~OptimisationEngine()
{
	if (m_optimiser)
		nlopt_destroy(m_optimiser);
}

void OptimisationEngine::solve(const IkRequest& request, SolveRace& race)
{
	if (!m_optimiser)
		return;
	PoseError error(request.base_T_target, request.tolerances);
	m_error = &error;
	m_race = &race;
	const double acceptedCost = request.eps * request.eps;
	// The cost is half the squared error.
	nlopt_set_stopval(m_optimiser, 0.5 * acceptedCost);
	m_q = request.seed;
	while (race.beginAttempt())
	{
		const double secondsLeft = std::chrono::duration<double>(race.deadline() - SolveRace::Clock::now()).count();
		// Without a deadline (attempts are counted instead) the optimiser stops on its own criteria.
		nlopt_set_maxtime(
			m_optimiser, race.deadline() == SolveRace::Clock::time_point::max() ? 0.0 : std::max(secondsLeft, 1e-6));
		std::copy(m_q.data(), m_q.data() + m_q.size(), m_x.begin());
		double finalCost = 0.0;
		nlopt_optimize(m_optimiser, m_x.data(), &finalCost);
		m_q = Eigen::Map<const Eigen::VectorXd>(m_x.data(), static_cast<Eigen::Index>(m_x.size()));
		// The optimiser may stop for many reasons; only the pose decides.
		m_limits.clamp(m_q);
		m_kinematics.computePoseAndJacobian(m_q);
		error.evaluate(m_kinematics.base_T_tip());
		if (error.squaredNorm() < acceptedCost)
		{
			const double rank = request.ranking.ranks() ? request.ranking.cost(m_q, m_kinematics.jacobian()) : 0.0;
			race.offer(m_q, rank);
		}
		m_limits.sample(m_random, m_q);
	}
	m_error = nullptr;
	m_race = nullptr;
}

double OptimisationEngine::cost(unsigned size, const double* x, double* gradient, void* data)
{
	auto* self = static_cast<OptimisationEngine*>(data);
	if (self->m_race->isOver())
		nlopt_force_stop(self->m_optimiser);
	self->m_point = Eigen::Map<const Eigen::VectorXd>(x, size);
	const double value = self->evaluate(gradient != nullptr);
	if (gradient)
		std::copy(self->m_gradient.data(), self->m_gradient.data() + size, gradient);
	return value;
}

double OptimisationEngine::evaluate(bool withGradient)
{
	if (!withGradient)
	{
		m_kinematics.computePose(m_point);
		m_error->evaluate(m_kinematics.base_T_tip());
		return 0.5 * m_error->squaredNorm();
	}
	m_kinematics.computePoseAndJacobian(m_point);
	m_error->evaluate(m_kinematics.base_T_tip(), m_kinematics.jacobian());
	// The excess is what is left to move, so the cost falls along the tip's motion.
	m_gradient.noalias() = -(m_error->jacobian().transpose() * m_error->excess());
	return 0.5 * m_error->squaredNorm();
}

}  // namespace TRAC_IK
