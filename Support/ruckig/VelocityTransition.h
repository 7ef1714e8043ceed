#pragma once

namespace ruckig {

class Profile;

/// The fastest change from one (velocity, acceleration) pair to another under an
/// acceleration and a jerk limit, ignoring position: a jerk ramp to a peak
/// acceleration, a hold at that peak (only when the peak is the limit), and a
/// ramp to the final acceleration. The peak lies above both end accelerations
/// when the velocity must rise by more than a direct ramp gives, below both
/// otherwise. An initial acceleration beyond the limit is first ramped back
/// onto it.
struct VelocityTransition
{
	double rampDuration = 0.0;
	double holdDuration = 0.0;
	double returnDuration = 0.0;
	double rampJerk = 0.0;
	double returnJerk = 0.0;
	/// Total duration and the distance covered on the way.
	double duration = 0.0;
	double distance = 0.0;

	/// Limits must be positive; |finalAcceleration| must not exceed the limit.
	static VelocityTransition fastest(double startVelocity, double startAcceleration, double finalVelocity,
		double finalAcceleration, double maxAcceleration, double maxJerk);

	/// Appends the three segments to a profile.
	void appendTo(Profile& profile) const;
};

}  // namespace ruckig
