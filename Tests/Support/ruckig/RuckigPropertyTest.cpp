/*
 * Checks the Ruckig trajectory generator in two ways. The first test solves seeded random
 * seven-axis problems under Time, Phase and None synchronization, starting from rest or from
 * motion. For each problem it checks that synchronized axes finish together, that Phase is never
 * slower than Time, that a cycle-by-cycle run through runToTarget finishes in about duration /
 * CycleTime cycles, and that the trajectory ends exactly on the target state. The second test
 * compares single-axis rest-to-rest durations with restToRestDuration, first on fixed cases and
 * then on random ones.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <random>

#include "Support/ruckig/Ruckig.h"
#include "Tests/Support/ruckig/MotionCheck.h"

using namespace RuckigTesting;

namespace {

// Every random problem has this many axes, and it sizes every InputParameter array in the first
// test.
constexpr std::size_t Dofs = 7;

/// Random state-to-state problems whose start and target can be reached without
/// overshooting the velocity limit (a velocity near the limit with an
/// acceleration pushing past it would overshoot however hard the axis brakes).
class ProblemGenerator
{
public:
	explicit ProblemGenerator(unsigned seed)
		: m_random(seed)
	{}

	ruckig::InputParameter<Dofs> next(ruckig::Synchronization synchronization, bool atRest)
	{
		ruckig::InputParameter<Dofs> input;
		input.synchronization = synchronization;
		for (std::size_t i = 0; i < Dofs; ++i)
		{
			input.max_velocity[i] = uniform(0.2, 3.0);
			input.max_acceleration[i] = uniform(0.5, 10.0);
			input.max_jerk[i] = uniform(5.0, 200.0);
			input.current_position[i] = uniform(-3.0, 3.0);
			// About one axis in ten gets a target equal to its start, so zero-distance axes show
			// up among otherwise moving ones.
			input.target_position[i] = coin(0.1) ? input.current_position[i] : uniform(-3.0, 3.0);
			if (!atRest)
			{
				// When atRest is true, the start and target velocity and acceleration are never
				// drawn and keep the values InputParameter starts them with.
				reachableState(input, i, input.current_velocity[i], input.current_acceleration[i], 1.0);
				// Unsynchronised axes finish early and then carry on from their target
				// state, so their targets are at rest.
				if (synchronization != ruckig::Synchronization::None)
					reachableState(input, i, input.target_velocity[i], input.target_acceleration[i], -1.0);
			}
		}
		return input;
	}

private:
	// A new distribution is built on each call, but every draw comes from the one m_random, so the
	// order of calls in next fixes the whole sequence of problems.
	double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
	bool coin(double probability) { return uniform(0.0, 1.0) < probability; }

	/// `direction` 1 for a start state (looking ahead), -1 for a target (looking back).
	void reachableState(
		const ruckig::InputParameter<Dofs>& input, std::size_t i, double& velocity, double& acceleration, double direction)
	{
		const double vMax = input.max_velocity[i];
		const double aMax = input.max_acceleration[i];
		// This is rejection sampling: a|a|/(2·jerk) is the velocity gained while the jerk limit
		// brings the acceleration back to zero, and a state passes only if that velocity stays
		// within vMax. For example, with vMax=1, a=2 and jerk=5 the gain is 0.4, so v=0.7 is
		// rejected for a start state (1.1), while v=-0.7 gives -0.3 and passes. The loop ends
		// because v=0, a=0 always passes and the coins pick it with non-zero odds.
		do
		{
			// Exact zeros are drawn on purpose, 20% of the time for velocity and 30% for
			// acceleration, so boundary states appear often.
			velocity = coin(0.2) ? 0.0 : uniform(-vMax, vMax);
			acceleration = coin(0.3) ? 0.0 : uniform(-aMax, aMax);
		} while (std::abs(velocity + direction * acceleration * std::abs(acceleration) / (2.0 * input.max_jerk[i])) > vMax);
	}

	std::mt19937 m_random;
};

struct SynchronizationCase
{
	ruckig::Synchronization synchronization;
	bool atRest;
	const char* name;
};

// The tests' descriptions hold the case's name, never the bytes of its address.
void PrintTo(const SynchronizationCase& c, std::ostream* out)
{
	*out << c.name;
}

class RandomProblems : public ::testing::TestWithParam<SynchronizationCase>
{};

}  // namespace

TEST_P(RandomProblems, ReachTheTargetWithinTheLimitsAndFinishTogether)
{
	const SynchronizationCase& parameters = GetParam();
	// Every parameter case builds its own generator from the same seed, so the cases are
	// independent of each other and of test order.
	ProblemGenerator problems(20240611u);
	for (int n = 0; n < 150; ++n)
	{
		const ruckig::InputParameter<Dofs> input = problems.next(parameters.synchronization, parameters.atRest);
		SCOPED_TRACE("problem " + std::to_string(n));

		// A fresh generator for each problem means nothing carries over from the previous one.
		ruckig::Ruckig<Dofs> generator(CycleTime);
		ruckig::OutputParameter<Dofs> output;
		ASSERT_EQ(generator.update(input, output) >= 0, true);
		const double duration = output.trajectory.get_duration();
		const auto axisDurations = output.trajectory.get_axis_durations();
		// With Time or Phase every axis must last the full duration, within a relative tolerance
		// of 1e-9·(1+duration) so that near-zero durations still get a small absolute margin.
		if (parameters.synchronization != ruckig::Synchronization::None)
		{
			for (std::size_t i = 0; i < Dofs; ++i)
				EXPECT_NEAR(axisDurations[i], duration, 1e-9 * (1.0 + duration)) << "axis " << i;
		}
		// The same problem is solved again under Time, and Phase must come out just as fast.
		if (parameters.synchronization == ruckig::Synchronization::Phase)
		{
			// A straight line only where it costs no time.
			ruckig::InputParameter<Dofs> timed = input;
			timed.synchronization = ruckig::Synchronization::Time;
			ruckig::Ruckig<Dofs> timeGenerator(CycleTime);
			ruckig::OutputParameter<Dofs> timeOutput;
			ASSERT_GE(timeGenerator.update(timed, timeOutput), 0);
			EXPECT_NEAR(duration, timeOutput.trajectory.get_duration(), 1e-9 * timeOutput.trajectory.get_duration());
		}

		const RunSummary run = runToTarget(input, input.max_velocity);
		ASSERT_EQ(run.result, ruckig::Finished);
		// For example, with duration 0.105 and a cycle of 0.01, the run must take between 9 and 12
		// cycles, which allows one cycle of slack at each end.
		EXPECT_LE(double(run.cycles), std::ceil(duration / CycleTime) + 1.0);
		EXPECT_GE(double(run.cycles) + 1.0, std::floor(duration / CycleTime));

		std::array<double, Dofs> p{}, v{}, a{};
		// The trajectory is sampled at its own end, and EXPECT_DOUBLE_EQ then requires the target
		// state to within a few ULPs.
		output.trajectory.at_time(duration, p, v, a);
		for (std::size_t i = 0; i < Dofs; ++i)
		{
			EXPECT_DOUBLE_EQ(p[i], input.target_position[i]);
			EXPECT_DOUBLE_EQ(v[i], input.target_velocity[i]);
			EXPECT_DOUBLE_EQ(a[i], input.target_acceleration[i]);
		}
	}
}

// The lambda names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(Ruckig, RandomProblems,
	::testing::Values(SynchronizationCase{ruckig::Synchronization::Time, false, "TimeFromMotion"},
		SynchronizationCase{ruckig::Synchronization::Phase, false, "PhaseFromMotion"},
		SynchronizationCase{ruckig::Synchronization::Phase, true, "PhaseFromRest"},
		SynchronizationCase{ruckig::Synchronization::None, false, "NoneFromMotion"}),
	[](const ::testing::TestParamInfo<SynchronizationCase>& info) { return std::string(info.param.name); });

TEST(RuckigClosedForm, RestToRestDurationIsTimeOptimal)
{
	struct Case
	{
		double distance, vMax, aMax, jMax;
		const char* regime;
	};
	// The first four rows cover the profile shapes given by whether the velocity limit is reached
	// (cruise) and whether the acceleration limit is reached; the last two add a negative move and
	// a near-zero one.
	const Case cases[] = {
		{10.0, 1.0, 2.0, 10.0, "cruise at the velocity limit, acceleration limit reached"},
		{10.0, 1.0, 2.0, 1.0, "cruise at the velocity limit, acceleration limit not reached"},
		{0.5, 3.0, 1.0, 10.0, "no cruise, acceleration limit reached"},
		{0.01, 3.0, 2.0, 10.0, "no cruise, acceleration limit not reached"},
		{-2.0, 1.0, 2.0, 10.0, "negative direction"},
		{1e-6, 1.0, 1.0, 1.0, "tiny distance"},
	};
	for (const Case& c : cases)
	{
		ruckig::InputParameter<1> input;
		input.target_position = {c.distance};
		input.max_velocity = {c.vMax};
		input.max_acceleration = {c.aMax};
		input.max_jerk = {c.jMax};
		ruckig::Ruckig<1> generator(CycleTime);
		ruckig::OutputParameter<1> output;
		// The first update of each non-zero move must report Working, not an error and not
		// Finished.
		ASSERT_EQ(generator.update(input, output), ruckig::Working) << c.regime;
		const double expected = restToRestDuration(c.distance, c.vMax, c.aMax, c.jMax);
		EXPECT_NEAR(output.trajectory.get_duration(), expected, 1e-9 * expected) << c.regime;
	}

	// These are 2000 random rest-to-rest problems with a fixed seed. Start and target both fall in
	// [-2, 2), so distances may be negative or tiny, which is why the tolerance adds 1 to the
	// expected duration.
	std::mt19937 random(7u);
	std::uniform_real_distribution<double> unit(0.0, 1.0);
	for (int n = 0; n < 2000; ++n)
	{
		ruckig::InputParameter<1> input;
		input.current_position = {4.0 * unit(random) - 2.0};
		input.target_position = {4.0 * unit(random) - 2.0};
		input.max_velocity = {0.1 + 3.0 * unit(random)};
		input.max_acceleration = {0.1 + 10.0 * unit(random)};
		input.max_jerk = {1.0 + 100.0 * unit(random)};
		ruckig::Ruckig<1> generator(CycleTime);
		ruckig::OutputParameter<1> output;
		ASSERT_GE(generator.update(input, output), 0);
		const double expected = restToRestDuration(input.target_position[0] - input.current_position[0], input.max_velocity[0],
			input.max_acceleration[0], input.max_jerk[0]);
		EXPECT_NEAR(output.trajectory.get_duration(), expected, 1e-9 * (1.0 + expected)) << "problem " << n;
	}
}
