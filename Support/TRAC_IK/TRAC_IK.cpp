/*
 * Checks the set-up once and each request on entry, turns the KDL types into an IkRequest, and
 * runs one or both engines against a SolveRace bounded by time or by attempts. With both engines
 * the optimisation runs on the kept worker thread while Newton-Raphson runs on the caller's, and
 * the race is stopped before the worker is joined. The result is InvalidInput, NoSolution or the
 * number of solutions.
 */
#include "Support/TRAC_IK/TRAC_IK.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "Support/TRAC_IK/IkRequest.h"
#include "Support/TRAC_IK/JointLimits.h"
#include "Support/TRAC_IK/NewtonRaphsonEngine.h"
#include "Support/TRAC_IK/OptimisationEngine.h"
#include "Support/TRAC_IK/RaceWorker.h"
#include "Support/TRAC_IK/SolveRace.h"

namespace TRAC_IK {
namespace {

Eigen::VectorXd toEigen(const KDL::JntArray& array)
{
	return array.data;
}

bool isFinite(const KDL::Frame& frame)
{
	for (int i = 0; i < 3; ++i)
	{
		if (!std::isfinite(frame.p(i)))
			return false;
		for (int j = 0; j < 3; ++j)
		{
			if (!std::isfinite(frame.M(i, j)))
				return false;
		}
	}
	return true;
}

Eigen::Isometry3d toEigen(const KDL::Frame& frame)
{
	Eigen::Isometry3d result = Eigen::Isometry3d::Identity();
	for (int i = 0; i < 3; ++i)
	{
		result.translation()(i) = frame.p(i);
		for (int j = 0; j < 3; ++j)
			result.linear()(i, j) = frame.M(i, j);
	}
	return result;
}

// The matrix must be orthonormal within 1e-6 per entry and have determinant +1, so a reflection
// such as diag(1, 1, -1), whose determinant is -1, is refused.
bool isRotation(const Eigen::Matrix3d& rotation)
{
	constexpr double tolerance = 1e-6;
	return (rotation.transpose() * rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() < tolerance &&
		std::abs(rotation.determinant() - 1.0) < tolerance;
}

}  // namespace

struct TRAC_IK::Impl
{
	Impl(const KDL::Chain& chain, const JointLimits& limits, double maxtime, double eps, SolveType type);

	int solve(const KDL::JntArray& q_init, const KDL::Frame& p_in, KDL::JntArray& q_out, const KDL::Twist& bounds);

	JointLimits limits;
	double maxtime;
	double eps;
	SolveType type;
	Engines engines = Engines::Both;
	std::optional<std::uint64_t> randomSeed;
	int attempts = 0;
	// Built only for a valid set-up; CartToJnt refuses anything else.
	std::optional<NewtonRaphsonEngine> newton;
	std::optional<OptimisationEngine> optimisation;
	std::optional<RaceWorker> worker;
};

TRAC_IK::Impl::Impl(const KDL::Chain& chain, const JointLimits& limits, double maxtime, double eps, SolveType type)
	: limits(limits)
	, maxtime(maxtime)
	, eps(eps)
	, type(type)
{
	// If any check fails, the engines and the worker are never built, so every later solve returns
	// InvalidInput at its first test.
	const bool valid = chain.getNrOfJoints() > 0 && limits.size() == static_cast<int>(chain.getNrOfJoints()) &&
		limits.isValid() && std::isfinite(maxtime) && maxtime > 0.0 && std::isfinite(eps) && eps > 0.0 && type >= Speed &&
		type <= Manip2;
	if (!valid)
		return;
	newton.emplace(chain, limits);
	optimisation.emplace(chain, limits);
	worker.emplace();
}

int TRAC_IK::Impl::solve(const KDL::JntArray& q_init, const KDL::Frame& p_in, KDL::JntArray& q_out, const KDL::Twist& bounds)
{
	if (!newton || static_cast<int>(q_init.rows()) != limits.size() || !q_init.data.allFinite() || !isFinite(p_in))
		return InvalidInput;
	IkRequest request;
	request.base_T_target = toEigen(p_in);
	if (!isRotation(request.base_T_target.linear()))
		return InvalidInput;
	for (int i = 0; i < 3; ++i)
	{
		// abs drops the signs; a NaN survives abs, which is why the check below is needed, while
		// infinities pass through.
		request.tolerances[i] = std::abs(bounds.vel(i));
		request.tolerances[i + 3] = std::abs(bounds.rot(i));
	}
	if (request.tolerances.hasNaN())
		return InvalidInput;
	request.seed = toEigen(q_init);
	// The seed is clamped before the ranking copies it, so Distance measures from the clamped
	// seed.
	limits.clamp(request.seed);
	request.eps = eps;
	request.ranking = SolutionRanking(type, request.seed);

	if (randomSeed)
	{
		newton->seedRandom(*randomSeed);
		optimisation->seedRandom(*randomSeed ^ 0x9e3779b97f4a7c15ULL);
	}
	// maxtime in seconds becomes a steady_clock duration; with an attempt budget the race ignores
	// this deadline.
	const auto deadline =
		SolveRace::Clock::now() + std::chrono::duration_cast<SolveRace::Clock::duration>(std::chrono::duration<double>(maxtime));
	SolveRace race(request.ranking.ranks(), deadline, attempts);
	switch (engines)
	{
		case Engines::NewtonRaphsonOnly: newton->solve(request, race); break;
		case Engines::OptimisationOnly: optimisation->solve(request, race); break;
		case Engines::Both:
			// The job captures request and race by reference; they stay alive because finish()
			// below returns only after the job has ended or been withdrawn.
			worker->start([this, &request, &race] { optimisation->solve(request, race); });
			newton->solve(request, race);
			// Newton-Raphson has returned; stopping the race makes the optimisation end at its
			// next check, so finish() does not wait out the whole budget.
			race.stop();
			worker->finish();
			break;
	}

	Eigen::VectorXd solution;
	if (!race.bestSolution(solution))
		return NoSolution;
	// Resized by KDL itself: KDL frees the array's storage inside its own library,
	// whose Eigen may allocate differently from ours (it does under ASan).
	if (static_cast<Eigen::Index>(q_out.rows()) != solution.size())
		q_out.resize(static_cast<unsigned int>(solution.size()));
	q_out.data = solution;
	// Without ranking, offer() counts only the first solution, so Speed returns 1; the ranked
	// types return every solution that was offered.
	return race.solutionCount();
}

TRAC_IK::TRAC_IK(
	const KDL::Chain& chain, const KDL::JntArray& q_min, const KDL::JntArray& q_max, double maxtime, double eps, SolveType type)
	: m_impl(std::make_unique<Impl>(chain, JointLimits(toEigen(q_min), toEigen(q_max)), maxtime, eps, type))
{}

TRAC_IK::~TRAC_IK() = default;

int TRAC_IK::CartToJnt(const KDL::JntArray& q_init, const KDL::Frame& p_in, KDL::JntArray& q_out, const KDL::Twist& bounds)
{
	return m_impl->solve(q_init, p_in, q_out, bounds);
}

void TRAC_IK::setRandomSeed(std::uint64_t seed)
{
	m_impl->randomSeed = seed;
}

void TRAC_IK::setEngines(Engines engines)
{
	m_impl->engines = engines;
}

void TRAC_IK::setAttemptBudget(int attempts)
{
	// A negative budget becomes 0, which SolveRace treats as no budget, so the deadline applies.
	m_impl->attempts = std::max(0, attempts);
}

}  // namespace TRAC_IK
