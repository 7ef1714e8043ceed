// Cartesian motions that reach the joints through inverse kinematics every cycle,
// on the simulated Panda in real time: the joints recorded at each cycle must
// follow the path as smoothly as the Cartesian profile asks, whatever the
// cycles' own timing.
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Source/Control/MotionGenerators/CartesianInterpolationJointMotionGenerator.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Runtime/RobotInstance.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

/// The Panda's joint acceleration limits (rad/s²), from its data sheet.
const double pandaAccelerationLimits[] = {15.0, 7.5, 10.0, 12.5, 15.0, 20.0, 20.0};

struct Sample
{
	double time;
	Eigen::VectorXd joints;
};

struct NoParameters : MotionGeneratorParametersBase<NoParameters>
{};

/// Runs a joint generator and records each cycle's time and set-point.
class RecordingJointGenerator : public MotionGenerator<Eigen::VectorXd>
{
public:
	RecordingJointGenerator(std::unique_ptr<MotionGenerator<Eigen::VectorXd>> inner, std::vector<Sample>& samples)
		: MotionGenerator(std::make_unique<NoParameters>())
		, m_inner(std::move(inner))
		, m_samples(samples)
	{}

	bool init(const RobotState& current) override { return m_inner->init(current); }
	bool requestStop() override { return m_inner->requestStop(); }

	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output) override
	{
		m_inner->step(info, output);
		m_samples.push_back({info.timeSinceStart, output.value});
	}

protected:
	bool initImpl() override { return true; }

private:
	std::unique_ptr<MotionGenerator<Eigen::VectorXd>> m_inner;
	std::vector<Sample>& m_samples;
};

/// Runs a pose generator and records, at each cycle, the joints the simulated
/// robot moved to in the cycle before, with that cycle's time.
class RecordingPoseGenerator : public MotionGenerator<Eigen::Isometry3d>
{
public:
	RecordingPoseGenerator(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>> inner, const FakeRobotControlStream& robot,
		std::vector<Sample>& samples)
		: MotionGenerator(std::make_unique<NoParameters>())
		, m_inner(std::move(inner))
		, m_robot(robot)
		, m_samples(samples)
	{}

	bool init(const RobotState& current) override { return m_inner->init(current); }
	bool requestStop() override { return m_inner->requestStop(); }

	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::Isometry3d>& output) override
	{
		if (info.iteration > 0)
			m_samples.push_back({m_previousTime, m_robot.jointPositions()});
		m_previousTime = info.timeSinceStart;
		m_inner->step(info, output);
	}

protected:
	bool initImpl() override { return true; }

private:
	std::unique_ptr<MotionGenerator<Eigen::Isometry3d>> m_inner;
	const FakeRobotControlStream& m_robot;
	std::vector<Sample>& m_samples;
	double m_previousTime = 0.0;
};

/// The largest joint acceleration of each joint, from second differences over
/// the samples' own times. A sample less than a quarter of a cycle after the one
/// before (a late cycle followed at once by the next) is left out: over so short
/// an interval the solver's own tolerance would count as acceleration.
Eigen::VectorXd peakAccelerations(const std::vector<Sample>& all)
{
	std::vector<const Sample*> samples;
	for (const Sample& sample : all)
	{
		if (samples.empty() || sample.time - samples.back()->time >= 0.25e-3)
			samples.push_back(&sample);
	}
	Eigen::VectorXd peak = Eigen::VectorXd::Zero(all.front().joints.size());
	for (size_t k = 2; k < samples.size(); ++k)
	{
		const double dt1 = samples[k - 1]->time - samples[k - 2]->time;
		const double dt2 = samples[k]->time - samples[k - 1]->time;
		const Eigen::VectorXd acceleration = 2.0 *
			((samples[k]->joints - samples[k - 1]->joints) / dt2 - (samples[k - 1]->joints - samples[k - 2]->joints) / dt1) /
			(dt1 + dt2);
		peak = peak.cwiseMax(acceleration.cwiseAbs());
	}
	return peak;
}

/// The straight line with a turn of the effector about the world's z axis.
std::unique_ptr<CartesianInterpolationMotionGenerator::Parameters> lineWithTurn(
	const Eigen::Isometry3d& world_T_start, const Eigen::Vector3d& offset, double turn)
{
	auto parameters = std::make_unique<CartesianInterpolationMotionGenerator::Parameters>();
	parameters->target = world_T_start;
	parameters->target.translation() += offset;
	parameters->target.linear() = Eigen::AngleAxisd(turn, Eigen::Vector3d::UnitZ()) * world_T_start.linear();
	parameters->translationalVelocity = 100.0;
	parameters->rotationalVelocity = 0.5;
	parameters->translationalAcceleration = 200.0;
	parameters->rotationalAcceleration = 1.0;
	return parameters;
}

/// The joint accelerations the path itself asks for: the plan sampled every
/// millisecond offline, each pose solved from the previous solution.
Eigen::VectorXd neededAccelerations(
	const RobotInstance& instance, const RobotState& start, const CartesianInterpolationMotionGenerator::Parameters& path)
{
	CartesianInterpolationMotionGenerator plan(path.clone());
	EXPECT_TRUE(plan.init(start));
	ControlIterationInfo info;
	info.robotState = start;
	std::vector<Sample> samples;
	Eigen::VectorXd joints = start.jointState.position.measured;
	for (int step = 0; step * 1e-3 <= plan.duration() + 0.01; ++step)
	{
		info.iteration = step;
		info.timeSinceStart = step * 1e-3;
		const auto pose = plan(info).value;
		EXPECT_FALSE(instance.inverseKinematicsNear(pose, joints)) << "at " << info.timeSinceStart << " s";
		samples.push_back({info.timeSinceStart, joints});
	}
	return peakAccelerations(samples);
}

bool outcome(const MotionResult& result)
{
	return result && result->wait_for(std::chrono::seconds(30)) == std::future_status::ready && result->get();
}

class SmoothCartesianMotion : public ::testing::TestWithParam<bool>
{};

// The line turns the effector while it moves; a second line leaves at a right
// angle from where the first stopped.
TEST_P(SmoothCartesianMotion, JointAccelerationsStayThoseOfTheCartesianProfile)
{
	const bool throughJointGenerator = GetParam();
	auto robot = Testing::createSimulatedPanda(true);
	ASSERT_TRUE(robot);
	const auto instance = robot->robotInstance();
	robot->setJointPositions(Testing::groupStateVector(*instance->model(), "ready"));

	const Eigen::Vector3d offsets[] = {Eigen::Vector3d(150.0, -60.0, 0.0), Eigen::Vector3d(0.0, 40.0, -90.0)};
	const double turns[] = {0.3, -0.2};
	for (int segment = 0; segment < 2; ++segment)
	{
		SCOPED_TRACE(segment);
		// Motions start from the last published state, which follows the joints within a cycle or two.
		ASSERT_TRUE(Testing::eventually(
			[&] { return robot->lastRobotState()->jointState.position.measured == robot->jointPositions(); }));
		const RobotState start = *robot->lastRobotState();
		const Eigen::Isometry3d world_T_start =
			instance->world_T_base() * instance->forwardKinematics(start.jointState.position.measured)->base_T_effector.value();
		const auto path = lineWithTurn(world_T_start, offsets[segment], turns[segment]);
		const Eigen::VectorXd needed = neededAccelerations(*instance, start, *path);

		std::vector<Sample> samples;
		samples.reserve(20000);
		MotionResult result;
		if (throughJointGenerator)
			result = robot->startMotion(std::make_unique<RecordingJointGenerator>(
				std::make_unique<CartesianInterpolationJointMotionGenerator>(path->clone()), samples));
		else
			result = robot->startMotion(std::make_unique<RecordingPoseGenerator>(
				std::make_unique<CartesianInterpolationMotionGenerator>(path->clone()), *robot, samples));
		ASSERT_TRUE(outcome(result));
		ASSERT_GT(samples.size(), 100u);

		const Eigen::VectorXd peak = peakAccelerations(samples);
		for (Eigen::Index joint = 0; joint < peak.size(); ++joint)
		{
			EXPECT_LT(needed(joint), 0.25 * pandaAccelerationLimits[joint]) << "joint " << joint;
			EXPECT_LE(peak(joint), 2.0 * needed(joint) + 0.2) << "joint " << joint << ", needed " << needed(joint);
		}
		const Eigen::Isometry3d reached =
			instance->world_T_base() * instance->forwardKinematics(robot->jointPositions())->base_T_effector.value();
		EXPECT_LT((reached.translation() - path->target.translation()).norm(), 1e-3);
	}
}

// A target far from the joints is still reached (by the general solver when the
// Newton steps do not get there); one out of reach leaves the joints as they were
// and says why.
TEST(InverseKinematicsNear, FarTargetsAreReachedAndUnreachableOnesChangeNothing)
{
	const auto instance =
		std::make_shared<RobotInstance>(std::make_shared<const RobotModel>(Testing::loadEmbedded(Testing::pandaArm())));
	const Eigen::VectorXd ready = Testing::groupStateVector(*instance->model(), "ready");
	Eigen::VectorXd far = ready;
	far(0) += 1.5;
	far(3) += 0.8;
	const Eigen::Isometry3d world_T_far = instance->world_T_base() * instance->forwardKinematics(far)->base_T_effector.value();

	Eigen::VectorXd joints = ready;
	EXPECT_FALSE(instance->inverseKinematicsNear(world_T_far, joints));
	const Eigen::Isometry3d reached = instance->world_T_base() * instance->forwardKinematics(joints)->base_T_effector.value();
	EXPECT_LT((reached.translation() - world_T_far.translation()).norm(), 1e-3);
	EXPECT_LT(Eigen::AngleAxisd(reached.linear().transpose() * world_T_far.linear()).angle(), 1e-5);

	Eigen::Isometry3d outOfReach = world_T_far;
	outOfReach.translation() += Eigen::Vector3d(3000, 0, 0);
	joints = ready;
	const auto error = instance->inverseKinematicsNear(outOfReach, joints);
	ASSERT_TRUE(error);
	EXPECT_FALSE(error->message().empty());
	EXPECT_EQ(joints, ready);
}

INSTANTIATE_TEST_SUITE_P(SimulatedPanda, SmoothCartesianMotion, ::testing::Values(true, false),
	[](const ::testing::TestParamInfo<bool>& info) { return info.param ? "JointGenerator" : "CartesianStep"; });

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
