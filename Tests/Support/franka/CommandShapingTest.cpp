#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <franka/robot.h>

#include "Support/franka/src/LowpassFilter.h"
#include "Support/franka/src/RateLimiter.h"

namespace {

using franka::detail::LimiterValues;
using franka::detail::PandaLimits;
namespace RateLimiter = franka::detail::RateLimiter;
namespace LowpassFilter = franka::detail::LowpassFilter;

constexpr double shapingCycle = LimiterValues::cycle;

/// Velocity, acceleration and jerk of a sampled quantity, as the robot takes
/// them: differences over one cycle.
struct Derivatives
{
	double velocity = 0.0;
	double acceleration = 0.0;
	double jerk = 0.0;
};

/// The largest derivatives of a sequence of values (starting at rest).
Derivatives largestDerivatives(const std::vector<double>& values)
{
	Derivatives largest;
	double velocity = 0.0;
	double acceleration = 0.0;
	for (std::size_t i = 1; i < values.size(); ++i)
	{
		const double nextVelocity = (values[i] - values[i - 1]) / shapingCycle;
		const double nextAcceleration = (nextVelocity - velocity) / shapingCycle;
		largest.velocity = std::max(largest.velocity, std::abs(nextVelocity));
		largest.acceleration = std::max(largest.acceleration, std::abs(nextAcceleration));
		largest.jerk = std::max(largest.jerk, std::abs((nextAcceleration - acceleration) / shapingCycle));
		velocity = nextVelocity;
		acceleration = nextAcceleration;
	}
	return largest;
}

void expectWithin(const Derivatives& largest, const PandaLimits::Motion& limits)
{
	// Third differences of values near 1 over 1e-9 s³ carry rounding of about 1e-6.
	EXPECT_LE(largest.velocity, limits.velocity + 1e-9);
	EXPECT_LE(largest.acceleration, limits.acceleration + 1e-6);
	EXPECT_LE(largest.jerk, limits.jerk + 1e-3);
	// The limits are used, not undercut far: a big step reaches the velocity limit.
	EXPECT_GT(largest.velocity, 0.99 * limits.velocity);
}

/// A robot that follows every command exactly and reports it as the last commanded one.
struct FollowingRobot
{
	franka::RobotState state;

	void followJoints(const std::array<double, 7>& command)
	{
		for (int i = 0; i < 7; ++i)
		{
			const double velocity = (command[i] - state.q_d[i]) / shapingCycle;
			state.ddq_d[i] = (velocity - state.dq_d[i]) / shapingCycle;
			state.dq_d[i] = velocity;
			state.q_d[i] = command[i];
		}
	}

	void followPose(const std::array<double, 16>& command)
	{
		const Eigen::Matrix4d next = Eigen::Map<const Eigen::Matrix4d>(command.data());
		const Eigen::Matrix4d last = Eigen::Map<const Eigen::Matrix4d>(state.O_T_EE_c.data());
		Eigen::Matrix<double, 6, 1> velocity;
		velocity.head<3>() = (next.topRightCorner<3, 1>() - last.topRightCorner<3, 1>()) / shapingCycle;
		const Eigen::AngleAxisd turn(Eigen::Matrix3d(next.topLeftCorner<3, 3>() * last.topLeftCorner<3, 3>().transpose()));
		velocity.tail<3>() = turn.axis() * turn.angle() / shapingCycle;
		Eigen::Map<Eigen::Matrix<double, 6, 1>> lastVelocity(state.O_dP_EE_c.data());
		Eigen::Map<Eigen::Matrix<double, 6, 1>>(state.O_ddP_EE_c.data()) = (velocity - lastVelocity) / shapingCycle;
		lastVelocity = velocity;
		state.O_T_EE_c = command;
	}
};

std::array<double, 16> identityPose()
{
	std::array<double, 16> pose{};
	pose[0] = pose[5] = pose[10] = pose[15] = 1.0;
	return pose;
}

}  // namespace

/// A step far beyond what one cycle allows becomes a motion whose velocity,
/// acceleration and jerk stay within the limiter's values (the robot's limits
/// minus their margins), and which gets to the step. (Like the robot library's,
/// the limiter only bounds derivatives; it does not plan: held, a step is
/// overshot and circled.)
TEST(CommandShaping, RateLimiterKeepsAStepCommandWithinTheLimiterValues)
{
	struct Case
	{
		const char* name;
		PandaLimits::Motion limits;
		/// Limits the step from the robot's state and follows the result; the
		/// quantity's value afterwards.
		std::function<double(FollowingRobot&)> step;
		double target;
	};
	const std::vector<Case> cases = {
		{"joint 1 by 1 rad", LimiterValues::joint(0),
			[](FollowingRobot& robot) {
				std::array<double, 7> command{};
				command[0] = 1.0;
				robot.followJoints(RateLimiter::limitJointPositions(command, robot.state));
				return robot.state.q_d[0];
			},
			1.0},
		{"joint 2 by -0.5 rad", LimiterValues::joint(1),
			[](FollowingRobot& robot) {
				std::array<double, 7> command{};
				command[1] = -0.5;
				robot.followJoints(RateLimiter::limitJointPositions(command, robot.state));
				return robot.state.q_d[1];
			},
			-0.5},
		{"translation by 0.3 m along a diagonal", LimiterValues::motion(PandaLimits::translation),
			[](FollowingRobot& robot) {
				std::array<double, 16> command = identityPose();
				command[12] = command[13] = 0.3 / std::sqrt(2.0);
				robot.followPose(RateLimiter::limitCartesianPose(command, robot.state));
				return std::hypot(robot.state.O_T_EE_c[12], robot.state.O_T_EE_c[13]);
			},
			0.3},
		{"rotation by 1 rad about x", LimiterValues::motion(PandaLimits::rotation),
			[](FollowingRobot& robot) {
				std::array<double, 16> command{};
				Eigen::Map<Eigen::Matrix4d> pose(command.data());
				pose.setIdentity();
				pose.topLeftCorner<3, 3>() = Eigen::AngleAxisd(1.0, Eigen::Vector3d::UnitX()).toRotationMatrix();
				robot.followPose(RateLimiter::limitCartesianPose(command, robot.state));
				const Eigen::Matrix4d reached = Eigen::Map<const Eigen::Matrix4d>(robot.state.O_T_EE_c.data());
				return Eigen::AngleAxisd(Eigen::Matrix3d(reached.topLeftCorner<3, 3>())).angle();
			},
			1.0},
		{"elbow by 0.5 rad", LimiterValues::motion(PandaLimits::elbow),
			[](FollowingRobot& robot) {
				const std::array<double, 2> elbow = RateLimiter::limitElbow({{0.5, -1.0}}, robot.state);
				EXPECT_EQ(elbow[1], -1.0);
				const double velocity = (elbow[0] - robot.state.elbow_c[0]) / shapingCycle;
				robot.state.ddelbow_c[0] = (velocity - robot.state.delbow_c[0]) / shapingCycle;
				robot.state.delbow_c[0] = velocity;
				robot.state.elbow_c[0] = elbow[0];
				return elbow[0];
			},
			0.5},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		FollowingRobot robot;
		robot.state.O_T_EE_c = identityPose();
		std::vector<double> values{0.0};
		for (int cycle = 0; cycle < 3000; ++cycle)
			values.push_back(c.step(robot));
		expectWithin(largestDerivatives(values), c.limits);
		const double furthest =
			c.target > 0.0 ? *std::max_element(values.begin(), values.end()) : *std::min_element(values.begin(), values.end());
		EXPECT_GE(std::abs(furthest), std::abs(c.target));
	}
}

/// Torques change by at most the torque-rate step per cycle.
TEST(CommandShaping, RateLimiterRampsATorqueStep)
{
	FollowingRobot robot;
	const std::array<double, 7> step{{5.0, -3.0, 0.0, 0.5, 0.0, 0.0, 12.0}};
	for (int cycle = 0; cycle < 20; ++cycle)
	{
		const std::array<double, 7> limited = RateLimiter::limitTorques(step, robot.state);
		for (int i = 0; i < 7; ++i)
			EXPECT_LE(std::abs(limited[i] - robot.state.tau_J_d[i]), LimiterValues::torqueStep * (1.0 + 1e-12));
		robot.state.tau_J_d = limited;
	}
	EXPECT_EQ(robot.state.tau_J_d, step);
	EXPECT_LT(LimiterValues::torqueStep, PandaLimits::torqueRate * shapingCycle);
}

/// The limiter's values: the nominal limits minus ε, and for velocities also
/// minus three cycles at the limiter's acceleration.
TEST(CommandShaping, LimiterValuesKeepTheirMarginsBelowTheRobotsLimits)
{
	const PandaLimits::Motion joint1 = LimiterValues::joint(0);
	EXPECT_DOUBLE_EQ(joint1.acceleration, 15.0 - 1e-3);
	EXPECT_DOUBLE_EQ(joint1.jerk, 7500.0 - 1e-3);
	EXPECT_DOUBLE_EQ(joint1.velocity, 2.175 - 1e-3 - 3e-3 * (15.0 - 1e-3));
	const PandaLimits::Motion translation = LimiterValues::motion(PandaLimits::translation);
	EXPECT_DOUBLE_EQ(translation.velocity, 2.0 - 1e-3 - 3e-3 * (13.0 - 1e-3));
	const PandaLimits::Motion rotation = LimiterValues::motion(PandaLimits::rotation);
	EXPECT_DOUBLE_EQ(rotation.jerk, 12500.0 - 1e-3);
}

/// At the driver's 100 Hz the filter passes 38.6 % of each change per cycle; at
/// 1000 Hz and above it is off; cut-offs that are not positive numbers are refused.
TEST(CommandShaping, LowpassFilterGainFollowsTheCutoffFrequency)
{
	const double gain100 = 0.001 / (0.001 + 1.0 / (2.0 * M_PI * 100.0));
	EXPECT_DOUBLE_EQ(LowpassFilter::gain(100.0), gain100);
	EXPECT_NEAR(gain100, 0.3859, 1e-4);
	EXPECT_EQ(LowpassFilter::gain(franka::kMaxCutoffFrequency), 1.0);
	EXPECT_EQ(LowpassFilter::gain(5000.0), 1.0);
	EXPECT_DOUBLE_EQ(LowpassFilter::filter(gain100, 1.0, 0.0), gain100);
	for (double invalid : {0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
		EXPECT_THROW(LowpassFilter::gain(invalid), std::invalid_argument) << invalid;

	// A pose: the translation like any value, the orientation part of the way along the shortest turn.
	std::array<double, 16> target{};
	Eigen::Map<Eigen::Matrix4d> pose(target.data());
	pose.setIdentity();
	pose.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()).toRotationMatrix();
	pose(0, 3) = 0.1;
	const std::array<double, 16> filtered = LowpassFilter::filterPose(gain100, target, identityPose());
	const Eigen::Matrix4d result = Eigen::Map<const Eigen::Matrix4d>(filtered.data());
	EXPECT_NEAR(result(0, 3), 0.1 * gain100, 1e-12);
	const Eigen::AngleAxisd turned(Eigen::Matrix3d(result.topLeftCorner<3, 3>()));
	EXPECT_NEAR(turned.angle(), 0.4 * gain100, 1e-12);
	EXPECT_TRUE(turned.axis().isApprox(Eigen::Vector3d::UnitZ(), 1e-12));
}
