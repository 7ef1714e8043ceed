#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "Support/ruckig/AxisPlanner.h"
#include "Support/ruckig/Ruckig.h"
#include "Tests/Support/ruckig/DurationOracle.h"
#include "Tests/Support/ruckig/MotionCheck.h"

using namespace RuckigTesting;

namespace {

enum class Motion
{
	Rest,
	Moving,
	Accelerating,
	NearLimit
};

struct Kind
{
	const char* name;
	Motion start;
	Motion target;
};

/// Random one-axis problems of one kind; every state can be reached and left
/// without overshooting the velocity limit.
class AxisProblems
{
public:
	explicit AxisProblems(unsigned seed)
		: m_random(seed)
	{}

	ruckig::InputParameter<1> next(const Kind& kind)
	{
		ruckig::InputParameter<1> input;
		input.synchronization = ruckig::Synchronization::None;
		input.max_velocity = {uniform(0.2, 3.0)};
		input.max_acceleration = {uniform(0.5, 10.0)};
		input.max_jerk = {uniform(5.0, 200.0)};
		input.current_position = {uniform(-3.0, 3.0)};
		input.target_position = {uniform(-3.0, 3.0)};
		state(kind.start, input, input.current_velocity[0], input.current_acceleration[0], 1.0);
		state(kind.target, input, input.target_velocity[0], input.target_acceleration[0], -1.0);
		return input;
	}

	double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }

private:
	/// `direction` 1 for a start (looking ahead), -1 for a target (looking back).
	void state(Motion motion, const ruckig::InputParameter<1>& input, double& v, double& a, double direction)
	{
		const double vMax = input.max_velocity[0];
		const double aMax = input.max_acceleration[0];
		const double jMax = input.max_jerk[0];
		v = 0.0;
		a = 0.0;
		if (motion == Motion::Rest)
			return;
		do
		{
			switch (motion)
			{
				case Motion::Moving:
					v = uniform(-vMax, vMax);
					a = 0.0;
					break;
				case Motion::Accelerating:
					v = uniform(-vMax, vMax);
					a = uniform(-aMax, aMax);
					break;
				default:
				{
					// Close to the velocity limit with as much acceleration as can still be
					// ramped away (or, looking back at a target, ramped in) within it.
					v = std::copysign(vMax * uniform(0.9, 1.0), uniform(-1.0, 1.0));
					const double sign = uniform(-1.0, 1.0) > 0.0 ? 1.0 : -1.0;
					const bool outward = (direction * sign > 0.0) == (v > 0.0);
					const double room = outward ? vMax - std::abs(v) : vMax + std::abs(v);
					a = sign * std::min(aMax, std::sqrt(2.0 * jMax * room)) * uniform(0.97, 1.0);
					break;
				}
			}
		} while (std::abs(v + direction * a * std::abs(a) / (2.0 * jMax)) > vMax);
	}

	std::mt19937 m_random;
};

const Kind kinds[] = {
	{"rest to rest", Motion::Rest, Motion::Rest},
	{"moving to rest", Motion::Moving, Motion::Rest},
	{"accelerating to rest", Motion::Accelerating, Motion::Rest},
	{"rest to a moving target", Motion::Rest, Motion::Moving},
	{"moving to a moving target", Motion::Moving, Motion::Moving},
	{"accelerating at both ends", Motion::Accelerating, Motion::Accelerating},
	{"near the limits at both ends", Motion::NearLimit, Motion::NearLimit},
	{"near the limits to rest", Motion::NearLimit, Motion::Rest},
};

DurationOracle oracleFor(const ruckig::InputParameter<1>& input)
{
	return DurationOracle({input.current_position[0], input.current_velocity[0], input.current_acceleration[0]},
		{input.target_position[0], input.target_velocity[0], input.target_acceleration[0]}, input.max_velocity[0],
		input.max_acceleration[0], input.max_jerk[0]);
}

}  // namespace

namespace {

/// Problems per kind; RUCKIG_PROBLEMS_PER_KIND asks for a longer run.
int problemsPerKind()
{
	const char* requested = std::getenv("RUCKIG_PROBLEMS_PER_KIND");
	const int count = requested ? std::atoi(requested) : 0;
	return count > 0 ? count : 40;
}

}  // namespace

TEST(RuckigOptimality, EveryAxisTakesTheShortestPossibleDuration)
{
	AxisProblems problems(31337u);
	const int count = problemsPerKind();
	for (const Kind& kind : kinds)
	{
		for (int n = 0; n < count; ++n)
		{
			const ruckig::InputParameter<1> input = problems.next(kind);
			SCOPED_TRACE(std::string(kind.name) + ", problem " + std::to_string(n));
			ruckig::Ruckig<1> generator(CycleTime);
			ruckig::OutputParameter<1> output;
			ASSERT_GE(generator.update(input, output), 0);
			const double duration = output.trajectory.get_duration();
			const double shortest = oracleFor(input).shortest(1.5 * duration + 0.05, duration);
			EXPECT_NEAR(duration, shortest, 1e-9 * shortest);
			std::array<double, 1> p{}, v{}, a{};
			output.trajectory.at_time(duration, p, v, a);
			EXPECT_EQ(p[0], input.target_position[0]);
			EXPECT_EQ(v[0], input.target_velocity[0]);
			EXPECT_EQ(a[0], input.target_acceleration[0]);

			// The cycle that finishes lies up to one cycle past the target, which a
			// target acceleration carries on from.
			const double pastTarget = std::abs(input.target_acceleration[0]) * CycleTime;
			const RunSummary run = runToTarget(input, std::array<double, 1>{input.max_velocity[0] + pastTarget});
			ASSERT_EQ(run.result, ruckig::Finished);
			EXPECT_LE(double(run.cycles), std::ceil(duration / CycleTime) + 1.0);
		}
	}
}

TEST(RuckigOptimality, ExtremeScalesKeepFullPrecision)
{
	// Teleoperation limits with tiny moves, and slow axes with stiff jerk on moves
	// that cruise for hours: rounding must neither lengthen the motion nor let a
	// long cruise drift off its velocity.
	struct Scale
	{
		const char* name;
		double vLow, vHigh, aLow, aHigh, jLow, jHigh, distanceLow, distanceHigh;
	};
	const Scale scales[] = {
		{"streaming limits, short moves", 500.0, 1000.0, 500.0, 1000.0, 500.0, 1000.0, 1e-5, 1e-2},
		{"slow axis, stiff jerk, long moves", 0.01, 0.1, 1.0, 100.0, 1e3, 1e5, 1.0, 500.0},
	};
	AxisProblems problems(1618u);
	for (const Scale& scale : scales)
	{
		for (int n = 0; n < 60; ++n)
		{
			SCOPED_TRACE(std::string(scale.name) + ", problem " + std::to_string(n));
			ruckig::InputParameter<1> input;
			input.synchronization = ruckig::Synchronization::None;
			const double V = problems.uniform(scale.vLow, scale.vHigh);
			const double A = problems.uniform(scale.aLow, scale.aHigh);
			const double J = problems.uniform(scale.jLow, scale.jHigh);
			input.max_velocity = {V};
			input.max_acceleration = {A};
			input.max_jerk = {J};
			input.current_position = {problems.uniform(-1.0, 1.0)};
			const double distance = std::exp(problems.uniform(std::log(scale.distanceLow), std::log(scale.distanceHigh)));
			input.target_position = {input.current_position[0] + (n % 2 == 0 ? distance : -distance)};
			do
			{
				input.current_velocity = {n % 3 == 0 ? 0.0 : problems.uniform(-V, V)};
				input.current_acceleration = {n % 4 == 0 ? 0.0 : problems.uniform(-A, A)};
			} while (std::abs(input.current_velocity[0] +
						 input.current_acceleration[0] * std::abs(input.current_acceleration[0]) / (2.0 * J)) > V);

			ruckig::Ruckig<1> generator(CycleTime);
			ruckig::OutputParameter<1> output;
			ASSERT_GE(generator.update(input, output), 0);
			const double duration = output.trajectory.get_duration();
			EXPECT_NEAR(duration, oracleFor(input).shortest(1.5 * duration + 1e-3, duration), 1e-9 * duration);
			double maxVelocity = 0.0, maxAcceleration = 0.0;
			output.trajectory.profile(0).extremes(maxVelocity, maxAcceleration);
			EXPECT_LE(maxVelocity, V * (1.0 + 1e-9));
			EXPECT_LE(maxAcceleration, A * (1.0 + 1e-9));
			std::array<double, 1> p{}, v{}, a{};
			output.trajectory.at_time(duration, p, v, a);
			EXPECT_EQ(p[0], input.target_position[0]);
		}
	}
}

TEST(RuckigOptimality, AnAccelerationAtBothEndsNeedNotPassThroughZero)
{
	// One axis keeps decelerating gently while its goal moves ahead: the fastest
	// motion bends the acceleration without ever cruising.
	ruckig::InputParameter<7> input;
	for (std::size_t i = 0; i < 7; ++i)
	{
		input.max_velocity[i] = 1.4582653941342432;
		input.max_acceleration[i] = 1.1982594190787201;
		input.max_jerk[i] = 19.181307141995365;
	}
	input.current_position[0] = 3.4701442315576649;
	input.current_velocity[0] = 0.74586700307643539;
	input.current_acceleration[0] = -0.68658970974228339;
	input.target_position[0] = 3.5304464495889798;
	input.target_velocity[0] = 0.68038480895709808;
	input.target_acceleration[0] = -0.2151466953400617;
	for (const ruckig::Synchronization synchronization : {ruckig::Synchronization::Time, ruckig::Synchronization::Phase})
	{
		input.synchronization = synchronization;
		ruckig::Ruckig<7> generator(CycleTime);
		ruckig::OutputParameter<7> output;
		ASSERT_EQ(generator.update(input, output), ruckig::Working);
		EXPECT_NEAR(output.trajectory.get_duration(), 0.084977857, 1e-8);
		EXPECT_EQ(runToTarget(input, input.max_velocity).result, ruckig::Finished);
	}
}

TEST(RuckigOptimality, NoMotionWithinTheLimitsIsFasterOrOfABlockedDuration)
{
	// Motions made of full-jerk ramps and holds at the acceleration limit, as the
	// fastest ones are: the planner must never need longer for the state such a
	// motion ends in, and must be able to take exactly its duration.
	std::mt19937 random(4711u);
	const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
	int checked = 0;
	for (int n = 0; n < 6000; ++n)
	{
		const ruckig::AxisLimits limits{uniform(0.2, 3.0), uniform(0.5, 10.0), uniform(5.0, 200.0)};
		const ruckig::AxisState start{
			uniform(-3.0, 3.0), uniform(-limits.velocity, limits.velocity), uniform(-limits.acceleration, limits.acceleration)};
		double p = start.position, v = start.velocity, a = start.acceleration, duration = 0.0;
		bool withinLimits = true;
		const auto advance = [&](double t, double j) {
			for (int k = 1; k <= 40; ++k)
			{
				const double s = t * k / 40.0;
				withinLimits = withinLimits && std::abs(v + s * (a + s * j / 2.0)) <= limits.velocity;
			}
			p += t * (v + t * (a / 2.0 + t * j / 6.0));
			v += t * (a + t * j / 2.0);
			a += t * j;
			duration += t;
		};
		const int ramps = 1 + int(uniform(0.0, 4.0));
		double jerk = uniform(-1.0, 1.0) > 0.0 ? limits.jerk : -limits.jerk;
		for (int r = 0; r < ramps && withinLimits; ++r, jerk = -jerk)
		{
			const double toLimit = (jerk > 0.0 ? limits.acceleration - a : a + limits.acceleration) / limits.jerk;
			const double ramp = uniform(0.0, 2.0 * limits.acceleration / limits.jerk);
			if (ramp <= toLimit)
			{
				advance(ramp, jerk);
				continue;
			}
			advance(toLimit, jerk);
			a = std::copysign(limits.acceleration, jerk);
			advance(uniform(0.0, 0.5), 0.0);
		}
		if (!withinLimits || duration < 1e-3)
			continue;
		++checked;
		const ruckig::AxisState target{p, v, a};
		SCOPED_TRACE("motion " + std::to_string(n));
		ruckig::AxisPlanner planner;
		ASSERT_TRUE(planner.prepare(start, target, limits));
		EXPECT_LE(planner.minimumDuration(), duration * (1.0 + 1e-9));
		// A motion that lands on the end of a feasible stretch is matched up to rounding.
		EXPECT_LE(planner.nextFeasibleDuration(duration), duration * (1.0 + 1e-9));
		ruckig::Profile profile;
		ASSERT_TRUE(planner.plan(planner.nextFeasibleDuration(duration), profile));
		double maxVelocity = 0.0, maxAcceleration = 0.0;
		profile.extremes(maxVelocity, maxAcceleration);
		EXPECT_LE(maxVelocity, limits.velocity * (1.0 + 1e-9));
		EXPECT_LE(maxAcceleration, limits.acceleration * (1.0 + 1e-9));
	}
	EXPECT_GT(checked, 100);
}

TEST(RuckigOptimality, TimeSynchronisationTakesTheFirstDurationEveryAxisCanTake)
{
	// Moving targets open gaps in the durations an axis can take; the common
	// duration must skip every gap and stop at the first duration free for all.
	// Here axes 1 and 2 cruise towards a target cruising the same way a few braking
	// distances ahead: between slowing down as far as they can and turning round
	// lies a gap. Axis 0 moves from rest to rest over a comparable distance.
	AxisProblems problems(2718u);
	const Kind rest{"", Motion::Rest, Motion::Rest};
	constexpr std::size_t Axes = 3;
	int gapsCrossed = 0;
	for (int n = 0; n < 200; ++n)
	{
		SCOPED_TRACE("problem " + std::to_string(n));
		std::array<ruckig::InputParameter<1>, Axes> axes;
		for (std::size_t i = 0; i < Axes; ++i)
		{
			ruckig::InputParameter<1>& axis = axes[i];
			axis = problems.next(rest);
			const double V = axis.max_velocity[0];
			const double brakingDistance = V * V / axis.max_acceleration[0];
			const double sign = problems.uniform(-1.0, 1.0) > 0.0 ? 1.0 : -1.0;
			if (i == 0)
			{
				axis.target_position[0] = axis.current_position[0] + sign * problems.uniform(0.0, 3.0) * brakingDistance;
				continue;
			}
			axis.current_velocity[0] = sign * problems.uniform(0.5, 1.0) * V;
			axis.target_velocity[0] = sign * problems.uniform(0.5, 1.0) * V;
			axis.target_position[0] = axis.current_position[0] + sign * problems.uniform(0.5, 3.0) * brakingDistance;
		}
		ruckig::InputParameter<Axes> input;
		input.synchronization = ruckig::Synchronization::Time;
		double slowest = 0.0;
		for (std::size_t i = 0; i < Axes; ++i)
		{
			input.current_position[i] = axes[i].current_position[0];
			input.current_velocity[i] = axes[i].current_velocity[0];
			input.current_acceleration[i] = axes[i].current_acceleration[0];
			input.target_position[i] = axes[i].target_position[0];
			input.target_velocity[i] = axes[i].target_velocity[0];
			input.target_acceleration[i] = axes[i].target_acceleration[0];
			input.max_velocity[i] = axes[i].max_velocity[0];
			input.max_acceleration[i] = axes[i].max_acceleration[0];
			input.max_jerk[i] = axes[i].max_jerk[0];
			ruckig::Ruckig<1> alone(CycleTime);
			ruckig::OutputParameter<1> output;
			ASSERT_GE(alone.update(axes[i], output), 0);
			slowest = std::max(slowest, output.trajectory.get_duration());
		}
		ruckig::Ruckig<Axes> generator(CycleTime);
		ruckig::OutputParameter<Axes> output;
		ASSERT_GE(generator.update(input, output), 0);
		const double common = output.trajectory.get_duration();
		EXPECT_GE(common, slowest * (1.0 - 1e-12));
		gapsCrossed += common > slowest * (1.0 + 1e-9) ? 1 : 0;
		for (std::size_t i = 0; i < Axes; ++i)
			EXPECT_TRUE(oracleFor(axes[i]).feasible(common) || oracleFor(axes[i]).feasible(common * (1.0 + 1e-10)))
				<< "axis " << i;
		for (int k = 0; k < 200 && common > slowest * (1.0 + 1e-9); ++k)
		{
			const double earlier = slowest + (common - slowest) * (1.0 - 1e-7) * double(k) / 200.0;
			bool allFree = true;
			for (std::size_t i = 0; i < Axes && allFree; ++i)
				allFree = oracleFor(axes[i]).feasible(earlier);
			EXPECT_FALSE(allFree) << "every axis could take " << earlier << " s, yet they take " << common << " s";
		}
		std::array<double, Axes> bound{};
		for (std::size_t i = 0; i < Axes; ++i)
			bound[i] = input.max_velocity[i] + std::abs(input.target_acceleration[i]) * CycleTime;
		EXPECT_EQ(runToTarget(input, bound).result, ruckig::Finished);
	}
	// The problems must reach the case this is about.
	EXPECT_GT(gapsCrossed, 0);
}

namespace {

/// A problem on one straight line in 7-axis joint space: a one-axis problem of a
/// kind, carried along a random direction. Either one axis's limits are exactly
/// those of the line (so it fits in the slowest axis's duration), or the line's
/// limits come from different axes and it is often slower.
struct LineProblem
{
	ruckig::InputParameter<7> input;
	std::array<double, 7> direction{};
	DurationOracle line;
};

LineProblem lineProblem(AxisProblems& problems, const Kind& kind, bool oneAxisBinds)
{
	const ruckig::InputParameter<1> along = problems.next(kind);
	std::array<double, 7> direction{};
	for (double& u : direction)
		u = problems.uniform(-1.0, 1.0) > -0.8 ? problems.uniform(-1.0, 1.0) : 0.0;
	direction[0] = direction[0] == 0.0 ? 0.7 : direction[0];
	const std::size_t binding = std::size_t(problems.uniform(0.0, 7.0)) % 7;
	ruckig::InputParameter<7> input;
	std::array<double, 3> line{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
		std::numeric_limits<double>::infinity()};
	for (std::size_t i = 0; i < 7; ++i)
	{
		const double u = direction[i];
		const double base = problems.uniform(-2.0, 2.0);
		input.current_position[i] = base + u * along.current_position[0];
		input.target_position[i] = base + u * along.target_position[0];
		input.current_velocity[i] = u * along.current_velocity[0];
		input.current_acceleration[i] = u * along.current_acceleration[0];
		input.target_velocity[i] = u * along.target_velocity[0];
		input.target_acceleration[i] = u * along.target_acceleration[0];
		// Each limit at least the line's: exactly it on the binding axis, or on
		// axes of their own for each kind of limit.
		const auto limit = [&](double lineLimit, std::size_t kindOfLimit) {
			const bool exact = oneAxisBinds ? i == binding : i == (binding + 2 * kindOfLimit) % 7;
			return std::abs(u) * lineLimit * (exact ? 1.0 : problems.uniform(1.0, 2.0));
		};
		input.max_velocity[i] = u == 0.0 ? 1.0 : limit(along.max_velocity[0], 0);
		input.max_acceleration[i] = u == 0.0 ? 1.0 : limit(along.max_acceleration[0], 1);
		input.max_jerk[i] = u == 0.0 ? 1.0 : limit(along.max_jerk[0], 2);
		if (u == 0.0)
			continue;
		line[0] = std::min(line[0], input.max_velocity[i] / std::abs(u));
		line[1] = std::min(line[1], input.max_acceleration[i] / std::abs(u));
		line[2] = std::min(line[2], input.max_jerk[i] / std::abs(u));
	}
	return {input, direction,
		DurationOracle({along.current_position[0], along.current_velocity[0], along.current_acceleration[0]},
			{along.target_position[0], along.target_velocity[0], along.target_acceleration[0]}, line[0], line[1], line[2])};
}

/// Largest difference between the axes' motions along the direction, sampled
/// over the trajectory, relative to the motion's extent.
double distanceFromLine(const ruckig::Trajectory<7>& trajectory, const std::array<double, 7>& direction)
{
	std::array<double, 7> start{}, p{}, v{}, a{};
	trajectory.at_time(0.0, start, v, a);
	std::size_t reference = 0;
	for (std::size_t i = 0; i < 7; ++i)
		reference = std::abs(direction[i]) > std::abs(direction[reference]) ? i : reference;
	double worst = 0.0;
	double extent = 1e-12;
	for (int k = 1; k <= 64; ++k)
	{
		trajectory.at_time(trajectory.get_duration() * k / 64.0, p, v, a);
		const double along = (p[reference] - start[reference]) / direction[reference];
		extent = std::max(extent, std::abs(along));
		for (std::size_t i = 0; i < 7; ++i)
			worst = std::max(worst, std::abs(p[i] - start[i] - along * direction[i]) / std::max(std::abs(direction[i]), 1e-3));
	}
	return worst / extent;
}

}  // namespace

TEST(RuckigOptimality, PhaseTakesTheTimeDurationAndALineExactlyWhenOneFits)
{
	// A straight line reaches the target in the synchronised duration only when it
	// is no slower than the slowest axis; otherwise Phase keeps Time's motion.
	AxisProblems problems(6022u);
	const int count = problemsPerKind();
	int straight = 0;
	int bent = 0;
	for (const Kind& kind : kinds)
	{
		for (int n = 0; n < count; ++n)
		{
			SCOPED_TRACE(std::string(kind.name) + ", problem " + std::to_string(n));
			LineProblem problem = lineProblem(problems, kind, n % 2 == 0);
			problem.input.synchronization = ruckig::Synchronization::Time;
			ruckig::Ruckig<7> timeGenerator(CycleTime);
			ruckig::OutputParameter<7> timeOutput;
			ASSERT_GE(timeGenerator.update(problem.input, timeOutput), 0);
			const double duration = timeOutput.trajectory.get_duration();

			problem.input.synchronization = ruckig::Synchronization::Phase;
			ruckig::Ruckig<7> phaseGenerator(CycleTime);
			ruckig::OutputParameter<7> phaseOutput;
			ASSERT_GE(phaseGenerator.update(problem.input, phaseOutput), 0);
			EXPECT_NEAR(phaseOutput.trajectory.get_duration(), duration, 1e-9 * duration);
			if (duration < 1e-3)
				continue;

			// Up to rounding in the synchronised duration.
			const bool fits = problem.line.feasible(duration) || problem.line.feasible(duration * (1.0 + 1e-10));
			const double offLine = distanceFromLine(phaseOutput.trajectory, problem.direction);
			if (fits)
				EXPECT_LE(offLine, 1e-9);
			else
				EXPECT_GT(offLine, 1e-9);
			(fits ? straight : bent) += 1;
			std::array<double, 7> bound{};
			for (std::size_t i = 0; i < 7; ++i)
				bound[i] = problem.input.max_velocity[i] + std::abs(problem.input.target_acceleration[i]) * CycleTime;
			EXPECT_EQ(runToTarget(problem.input, bound).result, ruckig::Finished);
		}
	}
	// Both outcomes must occur for this to say anything.
	EXPECT_GT(straight, count);
	EXPECT_GT(bent, count);
}
