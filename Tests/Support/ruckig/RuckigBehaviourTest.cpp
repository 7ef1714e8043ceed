/*
 * Exercises whole-trajectory behaviour of the Ruckig generator: invalid input, cycling with
 * pass_to_input until Finished, phase synchronisation along straight lines, the velocity
 * interface, starts beyond the limits, and a stream of changing targets. Tests start from
 * restingSixAxes and check the limits on every cycle, either inline or through runToTarget.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "Support/ruckig/Ruckig.h"
#include "Tests/Support/ruckig/MotionCheck.h"

using namespace RuckigTesting;

namespace {

// All six axes rest on their targets with different limits per axis, so each test sets up only the
// motion it is about.
ruckig::InputParameter<6> restingSixAxes()
{
	ruckig::InputParameter<6> input;
	input.current_position = {0.1, -0.2, 0.3, 0.0, 0.5, -0.6};
	input.target_position = input.current_position;
	input.max_velocity = {1.0, 1.5, 2.0, 2.5, 3.0, 3.5};
	input.max_acceleration = {5.0, 5.0, 6.0, 7.0, 8.0, 9.0};
	input.max_jerk = {50.0, 60.0, 70.0, 80.0, 90.0, 100.0};
	return input;
}

// True only when every position, velocity and acceleration in the output is finite, so an error
// still leaves usable numbers.
bool allFinite(const ruckig::OutputParameter<6>& output)
{
	for (std::size_t i = 0; i < 6; ++i)
	{
		if (!std::isfinite(output.new_position[i]) || !std::isfinite(output.new_velocity[i]) ||
			!std::isfinite(output.new_acceleration[i]))
			return false;
	}
	return true;
}

}  // namespace

TEST(Ruckig, InvalidInputIsAnErrorWithFiniteOutput)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	struct Case
	{
		const char* name;
		// The NaN and infinity are passed in as arguments because only a lambda without captures
		// converts to a plain function pointer.
		void (*spoil)(ruckig::InputParameter<6>&, double, double);
	};
	// Each case spoils one field; the last two exceed axis 0's velocity limit of 1.0 and axis 2's
	// acceleration limit of 6.0.
	const Case cases[] = {
		{"NaN current position", [](auto& in, double n, double) { in.current_position[2] = n; }},
		{"infinite target position", [](auto& in, double, double i) { in.target_position[0] = i; }},
		{"NaN current acceleration", [](auto& in, double n, double) { in.current_acceleration[5] = n; }},
		{"zero jerk limit", [](auto& in, double, double) { in.max_jerk[4] = 0.0; }},
		{"negative velocity limit", [](auto& in, double, double) { in.max_velocity[1] = -1.0; }},
		{"infinite acceleration limit", [](auto& in, double, double i) { in.max_acceleration[3] = i; }},
		{"target velocity above its limit", [](auto& in, double, double) { in.target_velocity[0] = 1.01; }},
		{"target acceleration above its limit", [](auto& in, double, double) { in.target_acceleration[2] = -6.5; }},
	};
	for (const Case& c : cases)
	{
		ruckig::InputParameter<6> input = restingSixAxes();
		// Axis 0 is given a real move, so without the spoiled value this input would be valid.
		input.target_position[0] = 1.0;
		c.spoil(input, nan, inf);
		ruckig::Ruckig<6> generator(CycleTime);
		ruckig::OutputParameter<6> output;
		EXPECT_EQ(generator.update(input, output), ruckig::ErrorInvalidInput) << c.name;
		EXPECT_TRUE(allFinite(output)) << c.name;
	}

	// A non-positive cycle time cannot advance anything.
	ruckig::Ruckig<6> frozen(0.0);
	ruckig::OutputParameter<6> output;
	EXPECT_EQ(frozen.update(restingSixAxes(), output), ruckig::ErrorInvalidInput);

	// The limits apply to enabled axes only.
	ruckig::InputParameter<6> input = restingSixAxes();
	// A zero jerk limit would be invalid on an enabled axis, but axis 5 is disabled and all
	// positions are already on target, so update finishes at once.
	input.max_jerk[5] = 0.0;
	input.enabled[5] = false;
	EXPECT_EQ(ruckig::Ruckig<6>(CycleTime).update(input, output), ruckig::Finished);
}

TEST(Ruckig, PassingTheOutputBackFollowsOneTrajectoryAndHoldsWhenFinished)
{
	ruckig::InputParameter<6> input = restingSixAxes();
	input.target_position = {0.5, 0.2, -0.3, 0.4, 0.0, 0.1};
	ruckig::Ruckig<6> generator(CycleTime);
	ruckig::OutputParameter<6> output;

	std::size_t calculations = 0;
	ruckig::Result result = ruckig::Working;
	std::size_t cycles = 0;
	for (; result == ruckig::Working && cycles < 100000; ++cycles)
	{
		result = generator.update(input, output);
		// Feeding the output back unchanged must never trigger a replan, so only the first update
		// calculates.
		calculations += output.new_calculation ? 1 : 0;
		output.pass_to_input(input);
	}
	ASSERT_EQ(result, ruckig::Finished);
	EXPECT_EQ(calculations, 1u);
	// cycles counts the updates made, each advancing 1 ms along the trajectory.
	EXPECT_NEAR(output.time, double(cycles) * CycleTime, 1e-9);

	// Further updates hold at the target without recalculating; the exact equality requires the
	// target position itself, not a rounded neighbour.
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(generator.update(input, output), ruckig::Finished);
		EXPECT_FALSE(output.new_calculation);
		output.pass_to_input(input);
	}
	EXPECT_EQ(output.new_position, input.target_position);
	EXPECT_EQ(output.new_velocity, (std::array<double, 6>{}));
}

TEST(Ruckig, PhaseSynchronisationMovesAlongAStraightLineWhereThatCostsNoTime)
{
	// Limits in proportion to the direction: the line is as fast as the slowest axis.
	ruckig::InputParameter<6> input = restingSixAxes();
	input.synchronization = ruckig::Synchronization::Phase;
	const std::array<double, 6> direction = {0.4, -0.1, 0.7, 0.2, -0.5, 0.05};
	// Each limit is the line's limit times |direction[i]|; for example, axis 2 gets velocity 1.5 ×
	// 0.7 = 1.05.
	for (std::size_t i = 0; i < 6; ++i)
	{
		input.target_position[i] = input.current_position[i] + 2.0 * direction[i];
		input.current_velocity[i] = 0.3 * direction[i];
		input.max_velocity[i] = 1.5 * std::abs(direction[i]);
		input.max_acceleration[i] = 4.0 * std::abs(direction[i]);
		input.max_jerk[i] = 40.0 * std::abs(direction[i]);
	}
	const std::array<double, 6> start = input.current_position;
	ruckig::Ruckig<6> generator(CycleTime);
	ruckig::OutputParameter<6> output;
	ruckig::Result result = ruckig::Working;
	for (std::size_t cycles = 0; result == ruckig::Working && cycles < 100000; ++cycles)
	{
		result = generator.update(input, output);
		// Progress along the line is measured on axis 0, and every other axis must sit at that
		// progress times its own direction component.
		const double along = (output.new_position[0] - start[0]) / direction[0];
		for (std::size_t i = 1; i < 6; ++i)
			ASSERT_NEAR(output.new_position[i] - start[i], along * direction[i], 1e-9) << "axis " << i;
		output.pass_to_input(input);
	}
	EXPECT_EQ(result, ruckig::Finished);

	// From rest to rest, axis 0 limits the line's velocity and axis 1 its
	// acceleration and jerk: the line would take 1.25 s where axis 0 needs 1.2 s.
	// Phase then moves as Time does, off the line.
	ruckig::InputParameter<6> outOfProportion = restingSixAxes();
	outOfProportion.target_position = {1.0, 1.0, 0.4, 0.1, 0.6, -0.5};
	outOfProportion.synchronization = ruckig::Synchronization::Time;
	ASSERT_EQ(ruckig::Ruckig<6>(CycleTime).update(outOfProportion, output), ruckig::Working);
	const double timeDuration = output.trajectory.get_duration();
	// Axis 0 moves 0.9. With vMax 1, aMax 5 and jMax 50, speeding up takes 5/50 + 1/5 = 0.3 s and
	// covers 0.3, so the move lasts 0.3 + 0.9/1 = 1.2 s.
	EXPECT_NEAR(timeDuration, 1.2, 1e-12);
	std::array<double, 6> timeQuarter{}, v{}, a{};
	output.trajectory.at_time(0.25 * timeDuration, timeQuarter, v, a);
	outOfProportion.synchronization = ruckig::Synchronization::Phase;
	ASSERT_EQ(ruckig::Ruckig<6>(CycleTime).update(outOfProportion, output), ruckig::Working);
	// Phase falls back to Time's trajectory exactly: the same duration and, at a quarter of it,
	// bit-identical positions.
	EXPECT_EQ(output.trajectory.get_duration(), timeDuration);
	std::array<double, 6> phaseQuarter{};
	output.trajectory.at_time(0.25 * timeDuration, phaseQuarter, v, a);
	EXPECT_EQ(phaseQuarter, timeQuarter);
	const double along = (phaseQuarter[0] - outOfProportion.current_position[0]) /
		(outOfProportion.target_position[0] - outOfProportion.current_position[0]);
	// Axis 1 is more than 1e-3 away from where the straight line would put it at that progress.
	EXPECT_GT(std::abs(phaseQuarter[1] - outOfProportion.current_position[1] -
				  along * (outOfProportion.target_position[1] - outOfProportion.current_position[1])),
		1e-3);

	// Off the line (a sideways start velocity) every axis still takes the same time.
	ruckig::InputParameter<6> sideways = restingSixAxes();
	sideways.synchronization = ruckig::Synchronization::Phase;
	sideways.target_position[0] += 1.0;
	// The sideways velocity on axis 3 cannot lie on the line from current to target, yet each
	// axis's duration must still match the trajectory's.
	sideways.current_velocity[3] = 0.5;
	ASSERT_EQ(ruckig::Ruckig<6>(CycleTime).update(sideways, output), ruckig::Working);
	for (double axisDuration : output.trajectory.get_axis_durations())
		EXPECT_NEAR(axisDuration, output.trajectory.get_duration(), 1e-9);
}

TEST(Ruckig, VelocityInterfaceBringsEveryAxisToRest)
{
	ruckig::InputParameter<6> input = restingSixAxes();
	input.control_interface = ruckig::ControlInterface::Velocity;
	input.synchronization = ruckig::Synchronization::None;
	input.current_velocity = {0.9, -1.2, 1.9, 0.0, -2.5, 3.0};
	input.current_acceleration = {4.0, 0.0, -3.0, 2.0, -7.5, 0.0};
	input.target_position = {100.0, 100.0, 100.0, 100.0, 100.0, 100.0};
	// The bound is the highest speed reached while the start acceleration is ramped to zero at
	// full jerk, v + a|a|/(2j): for axis 0, 0.9 + 16/100 = 1.06. For axis 2, braking gives 1.836,
	// so the max keeps the starting 1.9.
	std::array<double, 6> bound{};
	for (std::size_t i = 0; i < 6; ++i)
	{
		const double a = input.current_acceleration[i];
		bound[i] = std::abs(input.current_velocity[i] + a * std::abs(a) / (2.0 * input.max_jerk[i])) + 1e-9;
		bound[i] = std::max(bound[i], std::abs(input.current_velocity[i]));
	}
	ruckig::OutputParameter<6> output;
	const RunSummary run = runToTarget(input, bound);
	ASSERT_EQ(run.result, ruckig::Finished);

	// runToTarget took the input by value, so a fresh generator replans from the same start to
	// read the planned end state.
	ruckig::Ruckig<6> generator(CycleTime);
	generator.update(input, output);
	std::array<double, 6> p{}, v{}, a{};
	output.trajectory.at_time(output.trajectory.get_duration(), p, v, a);
	for (std::size_t i = 0; i < 6; ++i)
	{
		EXPECT_EQ(v[i], 0.0);
		EXPECT_EQ(a[i], 0.0);
	}
}

TEST(Ruckig, StartBeyondTheLimitsBrakesBackWithinThem)
{
	ruckig::InputParameter<1> input;
	input.current_velocity = {1.5};
	input.current_acceleration = {3.0};
	input.target_position = {-1.0};
	input.max_velocity = {1.0};
	input.max_acceleration = {2.0};
	input.max_jerk = {20.0};
	// The velocity still rises while the acceleration is ramped down to zero.
	const double overshoot = 1.5 + 3.0 * 3.0 / (2.0 * 20.0);
	// The start is 0.5 above the velocity limit and 1.0 above the acceleration limit; the allowed
	// overshoot is 1.5 + 9/40 = 1.725.
	const RunSummary run = runToTarget(input, std::array<double, 1>{overshoot});
	EXPECT_EQ(run.result, ruckig::Finished);
}

TEST(Ruckig, StreamedTargetsKeepTheMotionWithinTheLimits)
{
	// A new target every cycle, as a teleoperation stream sends them.
	ruckig::InputParameter<6> input = restingSixAxes();
	input.synchronization = ruckig::Synchronization::Phase;
	ruckig::Ruckig<6> generator(CycleTime);
	ruckig::OutputParameter<6> output;
	std::mt19937 random(99u);
	std::normal_distribution<double> step(0.0, 0.01);
	std::array<double, 6> previousAcceleration{};
	for (int cycle = 0; cycle < 4000; ++cycle)
	{
		// For 3000 cycles each target takes a random step, drifting +0.002 in the first 250 of
		// every 500 cycles and -0.002 in the rest, so the motion keeps reversing. The last 1000
		// cycles leave it still so the generator can settle.
		if (cycle < 3000)
		{
			for (double& target : input.target_position)
				target += cycle % 500 < 250 ? step(random) + 0.002 : step(random) - 0.002;
		}
		const ruckig::Result result = generator.update(input, output);
		// Any negative result is an error and stops the test at that cycle.
		ASSERT_GE(result, 0) << "cycle " << cycle;
		for (std::size_t i = 0; i < 6; ++i)
		{
			ASSERT_LE(std::abs(output.new_velocity[i]), input.max_velocity[i] + 1e-9) << "cycle " << cycle;
			ASSERT_LE(std::abs(output.new_acceleration[i]), input.max_acceleration[i] + 1e-9) << "cycle " << cycle;
			// The acceleration may change by at most jerk times the cycle time;
			// previousAcceleration starts at zero, which matches the resting start.
			ASSERT_LE(std::abs(output.new_acceleration[i] - previousAcceleration[i]), input.max_jerk[i] * CycleTime + 1e-9)
				<< "cycle " << cycle;
			previousAcceleration[i] = output.new_acceleration[i];
		}
		output.pass_to_input(input);
	}
	// After the quiet cycles the motion must end exactly on the last target.
	EXPECT_EQ(output.new_position, input.target_position);
}
