/*
 * Implements the test drivers for the motion-generator tests. runJointMotion initialises a joint
 * generator at the start joints, then steps it once per cycle. Through stateAt it feeds each
 * set-point back as both the measured and the desired joints, until the generator finishes or the
 * step budget is spent. runPoseMotion steps a pose generator the same way but always hands it the
 * start state. nextCycle advances the iteration and time, and the peak methods take finite
 * differences of the recorded set-points, treating the robot as at rest at start.
 */
#include "Tests/Source/MotionGenerators/MotionLoop.h"

#include <algorithm>
#include <cmath>

#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {
namespace {

ControlIterationInfo nextCycle(const ControlIterationInfo& previous, RobotState state)
{
	ControlIterationInfo info = previous;
	info.robotState = std::move(state);
	++info.iteration;
	// The step numbered 0 gets a dt of zero because no time has passed before it; elapsed time is
	// always iteration × cycle.
	info.dt = info.iteration == 0 ? 0.0 : JointRun::cycleTime;
	info.timeSinceStart = info.iteration * JointRun::cycleTime;
	return info;
}

}  // namespace

RobotState stateAt(const std::shared_ptr<RobotInstance>& instance, const Eigen::VectorXd& q)
{
	JointState joints;
	joints.position.measured = q;
	joints.position.desired = q;
	return RobotState(instance, joints, std::nullopt, 0, 0);
}

double JointRun::peakVelocity(Eigen::Index joint, const Eigen::VectorXd& start) const
{
	double peak = 0.0;
	double previous = start(joint);
	// Starting from start makes the first cycle's motion count as a velocity sample.
	for (const auto& q : setpoints)
	{
		peak = std::max(peak, std::abs(q(joint) - previous) / cycleTime);
		previous = q(joint);
	}
	return peak;
}

double JointRun::peakAcceleration(Eigen::Index joint, const Eigen::VectorXd& start) const
{
	double peak = 0.0;
	// Seeding both earlier samples with start treats the robot as at rest. For example, a first
	// set-point 2e-6 rad from start counts as 2e-6 / 1e-6 = 2 rad/s².
	double before = start(joint);
	double previous = start(joint);
	for (const auto& q : setpoints)
	{
		peak = std::max(peak, std::abs(q(joint) - 2.0 * previous + before) / (cycleTime * cycleTime));
		before = previous;
		previous = q(joint);
	}
	return peak;
}

JointRun runJointMotion(MotionGenerator<Eigen::VectorXd>& generator, const std::shared_ptr<RobotInstance>& instance,
	const Eigen::VectorXd& start, double maxSeconds, const std::function<void(int)>& beforeStep)
{
	JointRun run;
	// A refused init returns a run with no set-points, finished false and lastIteration -1.
	if (!generator.init(stateAt(instance, start)))
		return run;
	ControlIterationInfo info;
	Eigen::VectorXd q = start;
	// Rounding the step count keeps a budget such as 10 s at 10000 steps even when the division
	// comes out just below a whole number.
	const int maxSteps = static_cast<int>(std::lround(maxSeconds / JointRun::cycleTime));
	// The loop condition is checked after each step, so the step that reports finished is the last
	// one recorded.
	for (int step = 0; step < maxSteps && !run.finished; ++step)
	{
		if (beforeStep)
			beforeStep(step);
		info = nextCycle(info, stateAt(instance, q));
		const auto output = generator(info);
		run.setpoints.push_back(output.value);
		run.finished = output.finished;
		run.error = output.error;
		run.lastIteration = info.iteration;
		// The next state is built from this set-point, as if the robot followed it exactly.
		q = output.value;
	}
	return run;
}

std::vector<MotionGeneratorOutput<Eigen::Isometry3d>> runPoseMotion(MotionGenerator<Eigen::Isometry3d>& generator,
	const RobotState& start, double maxSeconds, const std::function<void(int)>& beforeStep)
{
	std::vector<MotionGeneratorOutput<Eigen::Isometry3d>> outputs;
	if (!generator.init(start))
		return outputs;
	ControlIterationInfo info;
	const int maxSteps = static_cast<int>(std::lround(maxSeconds / JointRun::cycleTime));
	// The loop checks finished on the last recorded output, so it stops right after the step that
	// reports it.
	for (int step = 0; step < maxSteps && (outputs.empty() || !outputs.back().finished); ++step)
	{
		if (beforeStep)
			beforeStep(step);
		info = nextCycle(info, start);
		outputs.push_back(generator(info));
	}
	return outputs;
}

std::shared_ptr<RobotInstance> pandaArmInstance()
{
	// Each call builds a new instance, so tests do not share robot state.
	return std::make_shared<RobotInstance>(pandaArmModel());
}

Eigen::VectorXd pandaReady()
{
	return groupStateVector(*pandaArmModel(), "ready");
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
