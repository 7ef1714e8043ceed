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
/// reach), so the ends are among the solutions of the fastest shapes; whether a
/// stretch between two of them is feasible is read at its middle, once asked.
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
	/// Finds the reachable durations. False when no profile was found.
	bool prepare(const AxisState& start, const AxisState& target, const AxisLimits& limits);

	double minimumDuration() const { return m_minimumDuration; }
	/// The smallest duration of at least `duration` that this axis can take.
	/// (Remembers what it learns about the gaps: one thread per planner.)
	double nextFeasibleDuration(double duration) const;
	/// Builds a profile lasting `duration`, which must be feasible. The profile
	/// ends exactly on the target. False when the solution did not check out.
	bool plan(double duration, Profile& profile) const;

private:
	/// Whether the durations between two neighbouring fastest solutions are free.
	enum class Gap
	{
		Unknown,
		Free,
		Blocked
	};

	bool feasibleAt(double duration) const;
	bool build(const ShapeProfile& shape, Profile& profile) const;
	/// Checks the integrated end against the target and then ends exactly on it.
	bool reachesTarget(Profile& profile) const;
	bool blend(const ShapeProfile& forward, const ShapeProfile& backward, double weight, Profile& profile) const;

	AxisState m_start;
	AxisState m_target;
	AxisLimits m_limits;
	ShapeSolver m_solver;
	std::array<ShapeProfile, ShapeSolver::MaxProfiles> m_fastest{};
	std::size_t m_fastestCount = 0;
	std::array<std::size_t, ShapeSolver::MaxProfiles> m_order{};
	double m_minimumDuration = 0.0;
	/// The distinct durations of the fastest solutions, ascending, and what lies
	/// between each and the next (read on demand).
	std::array<double, ShapeSolver::MaxProfiles> m_durations{};
	mutable std::array<Gap, ShapeSolver::MaxProfiles> m_gaps{};
	std::size_t m_durationCount = 0;
};

}  // namespace ruckig
