#pragma once

#include <memory>

#include <Eigen/Geometry>

#include "Source/Control/MotionGenerator.h"

namespace Kestrova {
namespace Robotics {

/// Moves the effector along the straight line from its current pose to a target
/// pose (world coordinates, mm) while turning it about the single axis that
/// takes the start orientation to the target orientation. Distance and angle
/// each follow a rest-to-rest trapezoidal profile; the faster of the two is
/// slowed down so that both take the same time.
///
/// A stop request brakes both profiles from their current speeds to rest, along
/// the same line and axis, and the motion finishes once they stand still.
///
/// Copyable: a copy clones the parameters and the plan but starts neither
/// initialised nor stopped.
class CartesianInterpolationMotionGenerator : public MotionGenerator<Eigen::Isometry3d>
{
public:
	struct Parameters : MotionGeneratorParametersBase<Parameters>
	{
		/// Target effector pose in world coordinates (mm).
		Eigen::Isometry3d target = Eigen::Isometry3d::Identity();
		/// Limits in RateLimits order: mm/s, rad/s, mm/s², rad/s².
		double translationalVelocity = 0.0;
		double rotationalVelocity = 0.0;
		double translationalAcceleration = 0.0;
		double rotationalAcceleration = 0.0;
	};

	/// Below both of these a target counts as the start pose: no motion at all.
	static constexpr double noTranslation = 0.01;  // mm
	static constexpr double noRotation = 0.0017453292519943296;  // rad, 0.1 degree

	explicit CartesianInterpolationMotionGenerator(std::unique_ptr<MotionGeneratorParametersInterface> parameters);
	CartesianInterpolationMotionGenerator(const CartesianInterpolationMotionGenerator& other);
	CartesianInterpolationMotionGenerator& operator=(const CartesianInterpolationMotionGenerator&) = delete;
	~CartesianInterpolationMotionGenerator() override;

	/// Duration of a rest-to-rest trapezoid over distance; a triangle when the
	/// velocity cannot be reached. 0 for distance 0.
	static double estimatedDuration(double distance, double velocity, double acceleration);
	/// The cruise velocity with which a rest-to-rest trapezoid with that
	/// acceleration covers distance in exactly duration; 0 for distance 0 and for
	/// a duration shorter than the shortest possible one.
	static double velocityToAchieveDuration(double distance, double duration, double acceleration);

	/// Planned duration of the motion (s); 0 before a successful init.
	double duration() const;

	/// Finished once the time since the start exceeds the planned duration and
	/// both profiles have come to rest.
	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::Isometry3d>& output) override;

protected:
	/// Refuses a record of another type and a start state without an effector pose
	/// silently, and limits that are not positive with a message in category
	/// "MotionGenerator".
	bool initImpl() override;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
