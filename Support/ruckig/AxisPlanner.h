#pragma once

#include <array>
#include <cstddef>

#include "Support/ruckig/Profile.h"

namespace ruckig {

struct AxisState
{
	double position = 0.0;
	double velocity = 0.0;
	double acceleration = 0.0;
};

struct AxisLimits
{
	double velocity = 0.0;
	double acceleration = 0.0;
	double jerk = 0.0;
};

/// Plans the motion of one axis from a start state to a target state.
///
/// Every profile has the seven-phase form: the fastest change from the start
/// velocity and acceleration to a cruise velocity vc at zero acceleration, a
/// cruise at vc, and the fastest change from vc to the target velocity and
/// acceleration. The cruise velocity is the one free parameter: with D(vc) the
/// distance of both changes, a profile exists where (target - start - D(vc)) / vc
/// is a non-negative cruise time. Its duration falls as |vc| grows, so each
/// admissible interval of vc (bounded by roots of D(vc) = distance, by zero and
/// by the velocity limit) yields one interval of reachable durations, and the
/// gaps between them are the durations this axis cannot take.
///
/// This is time-optimal whenever the fastest motion passes through zero
/// acceleration between its two velocity changes, which holds for motions that
/// start and end at zero acceleration (rest to rest in particular). With
/// non-zero accelerations at both ends the true optimum may skip that point; the
/// profile here then takes slightly longer but stays within every limit.
///
/// Limits must be positive and finite; the target velocity and acceleration
/// within their limits (checked by the caller). A start state beyond the
/// acceleration limit is first brought back onto it; a start state whose
/// velocity overshoots the limit however hard it brakes overshoots by that much.
class AxisPlanner
{
public:
	/// Finds the reachable durations. False when no profile was found.
	bool prepare(const AxisState& start, const AxisState& target, const AxisLimits& limits);

	double minimumDuration() const { return m_minimumDuration; }
	/// The smallest duration of at least `duration` that this axis can take.
	double nextFeasibleDuration(double duration) const;
	/// Builds a profile lasting `duration`, which must be feasible. The profile
	/// ends exactly on the target. False when the solution did not check out.
	bool plan(double duration, Profile& profile) const;

private:
	static constexpr std::size_t MaxRoots = 12;
	static constexpr std::size_t MaxRanges = MaxRoots + 3;

	struct Shape
	{
		double duration;
		double distance;
	};

	/// One interval of reachable durations, between the cruise velocity that
	/// gives the shortest and the one that gives the longest.
	struct DurationRange
	{
		double shortest;
		double longest;
		double fastCruise;
		double slowCruise;
	};

	Shape shape(double cruise) const;
	/// Distance still to go by cruising: target - start - D(vc).
	double remaining(double cruise) const { return m_distance - shape(cruise).distance; }
	double durationAt(double cruise) const;
	std::size_t findRoots(std::array<double, MaxRoots>& roots) const;
	void addRange(double fastCruise, double slowCruise);
	bool build(double cruise, double cruiseDuration, Profile& profile) const;

	AxisState m_start;
	AxisState m_target;
	AxisLimits m_limits;
	double m_distance = 0.0;
	double m_minimumDuration = 0.0;
	std::array<DurationRange, MaxRanges> m_ranges{};
	std::size_t m_rangeCount = 0;
};

}  // namespace ruckig
