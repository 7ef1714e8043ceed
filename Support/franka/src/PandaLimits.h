#pragma once

#include <array>

namespace franka {
namespace detail {

/// The limits the Panda's controller checks every command against.
struct PandaLimits
{
	static constexpr std::array<double, 7> positionMin{{-2.8973, -1.7628, -2.8973, -3.0718, -2.8973, -0.0175, -2.8973}};
	static constexpr std::array<double, 7> positionMax{{2.8973, 1.7628, 2.8973, -0.0698, 2.8973, 3.7525, 2.8973}};
	/// rad/s
	static constexpr std::array<double, 7> velocity{{2.175, 2.175, 2.175, 2.175, 2.61, 2.61, 2.61}};
	/// rad/s²
	static constexpr std::array<double, 7> acceleration{{15.0, 7.5, 10.0, 12.5, 15.0, 20.0, 20.0}};
	/// rad/s³
	static constexpr std::array<double, 7> jerk{{7500.0, 3750.0, 5000.0, 6250.0, 7500.0, 10000.0, 10000.0}};
	/// Nm
	static constexpr std::array<double, 7> torque{{87.0, 87.0, 87.0, 87.0, 12.0, 12.0, 12.0}};
	/// Nm/s
	static constexpr double torqueRate = 1000.0;

	/// Velocity, acceleration and jerk of one Cartesian quantity.
	struct Motion
	{
		double velocity;
		double acceleration;
		double jerk;
	};
	/// Of the end effector's origin: m/s, m/s², m/s³.
	static constexpr Motion translation{2.0, 13.0, 6500.0};
	/// Of the end effector's orientation: rad/s, rad/s², rad/s³.
	static constexpr Motion rotation{2.5, 25.0, 12500.0};
	/// Of the elbow (joint 3): rad/s, rad/s², rad/s³.
	static constexpr Motion elbow{2.175, 10.0, 5000.0};
};

/// What the client's rate limiter keeps each command within: a little below the
/// robot's own limits, so that rounding and up to three lost packets at full
/// acceleration never reach them.
struct LimiterValues
{
	/// The control cycle, s.
	static constexpr double cycle = 1e-3;
	static constexpr double epsilon = 1e-3;
	static constexpr double lostPackets = 3.0;

	static constexpr double acceleration(double nominal) { return nominal - epsilon; }
	static constexpr double jerk(double nominal) { return nominal - epsilon; }
	static constexpr double velocity(double nominalVelocity, double nominalAcceleration)
	{
		return nominalVelocity - epsilon - lostPackets * cycle * acceleration(nominalAcceleration);
	}
	static constexpr PandaLimits::Motion motion(const PandaLimits::Motion& nominal)
	{
		return {velocity(nominal.velocity, nominal.acceleration), acceleration(nominal.acceleration), jerk(nominal.jerk)};
	}
	static constexpr PandaLimits::Motion joint(int joint)
	{
		return motion({PandaLimits::velocity[joint], PandaLimits::acceleration[joint], PandaLimits::jerk[joint]});
	}
	/// Nm per cycle.
	static constexpr double torqueStep = (PandaLimits::torqueRate - epsilon) * cycle;
};

}  // namespace detail
}  // namespace franka
