/*
 * Works out the fastest jerk-limited change from one velocity and acceleration to another as three
 * segments: a ramp, a hold and a return. It then integrates them for the distance they cover.
 * appendTo adds the segments to a Profile in that same order, with zero jerk for the hold.
 */
#include "Support/ruckig/VelocityTransition.h"

#include <cmath>

#include "Support/ruckig/Profile.h"

namespace ruckig {

namespace {
/// Velocity gained by ramping the acceleration from `from` to `to` at jerk magnitude `jerk`.
double rampVelocityGain(double from, double to, double jerk)
{
	// The acceleration changes linearly over |to - from| / jerk, so the gain is the mean
	// acceleration times that time. For example, ramping 0 to 2 at jerk 1 takes 2 s and gains 2.
	return std::abs(to - from) * (from + to) / (2.0 * jerk);
}

/// Distance covered by a segment of constant jerk from (v, a).
double segmentDistance(double t, double v, double a, double jerk)
{
	// v t + a t^2 / 2 + jerk t^3 / 6, written in Horner form.
	return t * (v + t * (a / 2.0 + t * jerk / 6.0));
}
}  // namespace

VelocityTransition VelocityTransition::fastest(double startVelocity, double startAcceleration, double finalVelocity,
	double finalAcceleration, double maxAcceleration, double maxJerk)
{
	const double as = startAcceleration;
	const double af = finalAcceleration;
	const double change = finalVelocity - startVelocity;
	const double direct = rampVelocityGain(as, af, maxJerk);
	const double side = change >= direct ? 1.0 : -1.0;

	// Two ramps through the peak ap gain (2 ap^2 - as^2 - af^2) / (2 jerk) on the side's sign.
	const double squared = side * maxJerk * change + (as * as + af * af) / 2.0;
	// This solves that gain for the peak, and a square made negative by rounding is taken as zero.
	// For example, velocity 0 to 4 with zero end accelerations and jerk 1 gives a peak of 2 and
	// two 2 s ramps, 4 s in all.
	double peak = side * std::sqrt(squared > 0.0 ? squared : 0.0);
	bool limited = false;
	if (std::abs(peak) > maxAcceleration)
	{
		peak = side * maxAcceleration;
		limited = true;
	}

	VelocityTransition result;
	result.rampDuration = std::abs(peak - as) / maxJerk;
	result.returnDuration = std::abs(af - peak) / maxJerk;
	result.rampJerk = peak >= as ? maxJerk : -maxJerk;
	result.returnJerk = af >= peak ? maxJerk : -maxJerk;
	if (limited)
	{
		// With the peak held at the limit, the two ramps fall short of the change, so the rest is
		// covered at the peak acceleration. With limit 1 in that example, the ramps gain 0.5 each,
		// the hold lasts 3 s and the whole takes 5 s.
		const double hold = (change - rampVelocityGain(as, peak, maxJerk) - rampVelocityGain(peak, af, maxJerk)) / peak;
		result.holdDuration = hold > 0.0 ? hold : 0.0;
	}
	result.duration = result.rampDuration + result.holdDuration + result.returnDuration;

	// Velocity and acceleration are carried from segment to segment, so the distance sums the
	// ramp, the hold and the return in order.
	double v = startVelocity;
	double a = as;
	double distance = segmentDistance(result.rampDuration, v, a, result.rampJerk);
	v += result.rampDuration * (a + result.rampDuration * result.rampJerk / 2.0);
	a = peak;
	distance += result.holdDuration * (v + result.holdDuration * a / 2.0);
	v += result.holdDuration * a;
	distance += segmentDistance(result.returnDuration, v, a, result.returnJerk);
	result.distance = distance;
	return result;
}

void VelocityTransition::appendTo(Profile& profile) const
{
	profile.append(rampDuration, rampJerk);
	profile.append(holdDuration, 0.0);
	profile.append(returnDuration, returnJerk);
}

}  // namespace ruckig
