#pragma once

#include <array>
#include <cstddef>

#include "Support/ruckig/AxisState.h"
#include "Support/ruckig/Profile.h"
#include "Support/ruckig/ShapeSolver.h"

namespace ruckig {

/// Plans the motion of one axis from a start state to a target state.
///
/// The durations this axis can take form a union of intervals [T1, T2] ∪ [T3, T4]
/// ∪ ... ∪ [Tn, ∞): a gap opens where the axis would have to turn round to waste
/// time (with a target velocity that cannot be slowed down to in time, say). Each
/// end of an interval is the duration of a motion that reaches the target as a
/// fastest motion does (the target lies on the edge of what that duration can
/// reach), so the ends are among the solutions of the fastest shapes, and between
/// two neighbouring solutions the axis is either free or blocked throughout.
///
/// Preparing finds only the shortest solution. Whether a longer duration is free
/// is read where it is asked; only when it is not are all the solutions found, to
/// tell where the gap ends. That is rare, so most plans solve far fewer shapes.
///
/// A duration strictly inside an interval is reached by blending the two motions
/// of that duration that end farthest forward and farthest back: the set of
/// motions of one duration within the limits is convex, and the blend that ends on
/// the target position is one of them.
///
/// Limits must be positive and finite; the target velocity and acceleration
/// within their limits (checked by the caller). A start state beyond the
/// acceleration limit is first brought back onto it; a start or target velocity
/// that overshoots the limit however hard the axis brakes overshoots by that much.
///
/// Threads: not synchronised; one thread (the one updating the generator) calls
/// everything, including the const queries, which remember what they learn.
class AxisPlanner
{
public:
	/// Finds the shortest duration. False when no profile was found.
	bool prepare(const AxisState& start, const AxisState& target, const AxisLimits& limits);

	double minimumDuration() const { return m_minimumDuration; }
	/// The smallest duration of at least `duration` that this axis can take.
	double nextFeasibleDuration(double duration) const;
	/// Builds a profile lasting `duration`, which must be feasible. The profile
	/// ends exactly on the target. False when the solution did not check out.
	bool plan(double duration, Profile& profile) const;

private:
	/// The motions of one duration that end farthest forward and farthest back.
	struct Extremes
	{
		double duration = -1.0;
		bool found = false;
		ShapeProfile forward;
		ShapeProfile backward;
	};

	/// The extremes at `duration`, worked out once per duration asked.
	const Extremes& extremesAt(double duration) const;
	bool feasibleAt(double duration) const;
	/// Finds every solution, sorted by duration (once per prepare).
	void findAllSolutions() const;
	bool build(const ShapeProfile& shape, Profile& profile) const;
	/// Checks the integrated end against the target and then ends exactly on it.
	bool reachesTarget(Profile& profile) const;
	bool blend(const ShapeProfile& forward, const ShapeProfile& backward, double weight, Profile& profile) const;
	double positionTolerance() const;

	AxisState m_start;
	AxisState m_target;
	AxisLimits m_limits;
	ShapeSolver m_solver;
	ShapeProfile m_fastest;
	double m_minimumDuration = 0.0;
	mutable Extremes m_extremes;
	/// Every solution, ascending by duration, once findAllSolutions has run.
	mutable std::array<ShapeProfile, ShapeSolver::MaxProfiles> m_solutions{};
	mutable std::size_t m_solutionCount = 0;
	mutable bool m_allSolutionsFound = false;
};

}  // namespace ruckig
