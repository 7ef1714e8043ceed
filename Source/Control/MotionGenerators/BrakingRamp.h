#pragma once

#include <Eigen/Core>

namespace Kestrova {
namespace Robotics {

/// Brings a set of coordinates (joint positions, or distance and angle along a
/// planned path) from their current velocities to rest, all within one common
/// braking time, each decelerating uniformly and never harder than its own
/// acceleration limit. The set-points stay continuous in position and
/// velocity, unlike a stop that re-plans from rest at the current position.
/// A plain value, owned and evaluated by the control thread only.
class BrakingRamp
{
public:
	/// A ramp that is already at rest at no coordinate.
	BrakingRamp() = default;
	/// accelerationLimits must be positive, one per coordinate like the other two.
	BrakingRamp(const Eigen::VectorXd& positions, const Eigen::VectorXd& velocities, const Eigen::VectorXd& accelerationLimits);

	/// Seconds from the start of braking to rest.
	double duration() const;
	/// The coordinates t seconds after braking started; the rest positions after duration().
	Eigen::VectorXd position(double t) const;
	/// The same into a caller-owned vector; no allocation once it has the size.
	void position(double t, Eigen::VectorXd& positions) const;
	Eigen::VectorXd velocity(double t) const;

private:
	Eigen::VectorXd m_start;
	Eigen::VectorXd m_velocity;
	double m_duration = 0.0;
};

}  // namespace Robotics
}  // namespace Kestrova
