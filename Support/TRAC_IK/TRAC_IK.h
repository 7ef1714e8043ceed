#pragma once

#include <cstdint>
#include <memory>

#include <kdl/chain.hpp>
#include <kdl/frames.hpp>
#include <kdl/jntarray.hpp>

#include "Support/TRAC_IK/SolveType.h"

namespace TRAC_IK {

/// Position inverse kinematics for a serial KDL chain within joint limits.
///
/// Each solve races two engines until one finds a solution (Speed) or until the
/// time budget is spent (the other solve types, which then return the best
/// solution by their criterion): a damped Newton-Raphson iteration with random
/// restarts on the caller's thread, and an SLSQP optimisation (NLopt) with
/// random restarts on a worker thread that the object keeps for its lifetime.
///
/// Units are KDL's: radians, and metres for prismatic joints and positions.
///
/// Threads: one CartToJnt() at a time per object; calls may come from any
/// thread, but concurrent calls on the same object must be serialised by the
/// caller. Separate objects are independent.
class TRAC_IK
{
public:
	/// Success is a return value of zero or more (the number of solutions found).
	/// The object was built from an unusable chain, limits, time or eps, or the
	/// request does not fit it (seed size, a non-finite seed, pose or bound).
	static constexpr int InvalidInput = -1;
	/// No solution within the time budget.
	static constexpr int NoSolution = -3;

	/// Which engines a solve runs; both by default.
	enum class Engines
	{
		Both,
		NewtonRaphsonOnly,
		OptimisationOnly
	};

	/// q_min and q_max are per joint of the chain, in chain order; an infinite
	/// limit leaves that side open. maxtime (seconds) bounds every solve; eps is
	/// the largest accepted norm of the pose error left outside the bounds.
	TRAC_IK(const KDL::Chain& chain, const KDL::JntArray& q_min, const KDL::JntArray& q_max, double maxtime = 0.005,
		double eps = 1e-5, SolveType type = Speed);
	~TRAC_IK();
	TRAC_IK(const TRAC_IK&) = delete;
	TRAC_IK& operator=(const TRAC_IK&) = delete;

	/// Solves for q_out so that the chain tip reaches p_in, starting from q_init
	/// (clamped into the limits). bounds gives per-component tolerances of the
	/// pose error in the target frame (linear, then angular; signs ignored;
	/// infinity frees a component). On success q_out holds a solution within the
	/// limits and the return value is the number of solutions found; on failure
	/// q_out is left as it was and InvalidInput or NoSolution is returned.
	int CartToJnt(
		const KDL::JntArray& q_init, const KDL::Frame& p_in, KDL::JntArray& q_out, const KDL::Twist& bounds = KDL::Twist::Zero());

	/// Makes the random restarts reproducible: every later solve starts each
	/// engine's generator from this seed again. Which engine finds a solution
	/// first still depends on timing, so a reproducible result also needs a
	/// single engine (setEngines).
	void setRandomSeed(std::uint64_t seed);
	void setEngines(Engines engines);
	/// Instead of the time budget, each later solve ends with a solution or once
	/// the engines have made this many attempts between them (a start from the seed
	/// or from a random restart): the same effort on any machine, as tests need.
	/// Zero restores the time budget.
	void setAttemptBudget(int attempts);

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace TRAC_IK
