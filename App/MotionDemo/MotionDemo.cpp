/*
 * Drives a simulated robot through three motions, a joint move from the middle of every joint
 * range to the model's "ready" state, then a straight Cartesian line away from the reached pose
 * and the line back, and turns each into a MotionSummary. Every motion is wrapped in a
 * RecordedMotion that reads the robot's joint positions into a shared MotionTrace. Before each
 * start the code waits until the robot has published its current joints, then waits up to a minute
 * for the motion's result. The end point is then appended to the trace so that duration and
 * velocities include it. run calls moveToReady first, and home is the effector pose at "ready".
 */
#include "App/MotionDemo/MotionDemo.h"

#include <cmath>
#include <cstdio>
#include <future>
#include <thread>

#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"
#include "Source/Control/Simulation/FakeRobotControlStream.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotGroupState.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Demo {
namespace {

using namespace Robotics;

// The joint move receives lineVelocity as translational and jointVelocity as rotational limit; the
// Cartesian lines receive lineVelocity and turnVelocity.
constexpr double jointVelocity = 1.0;  // rad/s
constexpr double jointAcceleration = 2.0;  // rad/s²
constexpr double lineVelocity = 100.0;  // mm/s
constexpr double lineAcceleration = 200.0;  // mm/s²
constexpr double turnVelocity = 0.5;  // rad/s
constexpr double turnAcceleration = 1.0;  // rad/s²
// Multiplying by it turns degrees into radians (30 * degree is about 0.524 rad); dividing a radian
// angle by it gives degrees.
constexpr double degree = M_PI / 180.0;

/// The joint vector of a named state of the model's main group.
Eigen::VectorXd groupState(const RobotModel& model, const std::string& name)
{
	const auto group = model.mainGroup();
	const auto states = group->states();
	// A model without group states, or without this name, throws rather than returning a partial
	// vector.
	if (!states || states->count(name) == 0)
		throw std::runtime_error("The robot model has no state \"" + name + "\"");
	const auto values = states->at(name)->jointPos();
	const auto joints = group->segments().joints(true);
	// Joints that the state does not mention, or lists with no values, keep the middle of their
	// range.
	Eigen::VectorXd q = model.validJointState(RobotModel::Middle).position.measured;
	for (size_t i = 0; i < joints.size(); ++i)
	{
		const auto found = values.find(joints[i]->name());
		// Entry i of the vector is filled from the i-th joint of the group; only the first value
		// listed for that joint is used.
		if (found != values.end() && !found->second.empty())
			q(static_cast<Eigen::Index>(i)) = found->second.front();
	}
	return q;
}

/// Waits for the motion's end; false when it failed or took longer than a minute.
bool awaitMotion(const MotionResult& result)
{
	// A null result counts as a failure, the same as a motion that reports false.
	if (!result)
		return false;
	// After one minute the motion is reported as failed even if it is still running.
	if (result->wait_for(std::chrono::minutes(1)) != std::future_status::ready)
		return false;
	try
	{
		return result->get();
	}
	catch (const std::future_error&)
	{
		// get throws this when the result's promise was abandoned without a value; that is a
		// failure too.
		return false;
	}
}

/// Waits until the robot published a state at these joints, so that the next
/// motion starts from them (motions start from the last published state). The
/// motion publishes its last state itself, but the stream worker may publish one
/// it read a moment before.
void awaitPublished(const FakeRobotControlStream& robot, const Eigen::VectorXd& q)
{
	// Polls every 2 ms for at most two seconds and then returns without an error, so the motion
	// may still start from an older state.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	while (std::chrono::steady_clock::now() < deadline)
	{
		const auto state = robot.lastRobotState();
		if (state && state->jointState.position.measured.isApprox(q, 1e-12))
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
}

}  // namespace

std::string MotionSummary::describe() const
{
	// snprintf cuts longer lines off at 511 characters; very long names shorten the figures.
	char line[512];
	if (!succeeded)
	{
		std::snprintf(line, sizeof(line), "%-22s FAILED after %.3f s", name.c_str(), duration);
		return line;
	}
	// Cartesian lines report millimetres and degrees; joint moves report radians in exponent form,
	// since their errors are tiny.
	if (cartesian)
		std::snprintf(line, sizeof(line),
			"%-22s %.3f s, final error %.4f mm / %.4f deg, peak joint velocity %.3f rad/s, peak commanded effector speed %.1f "
			"mm/s "
			"(limit %.1f mm/s)",
			name.c_str(), duration, finalError, finalOrientationError, peakJointVelocity, peakEffectorSpeed, velocityLimit);
	else
		std::snprintf(line, sizeof(line), "%-22s %.3f s, final error %.2e rad, peak joint velocity %.3f rad/s (limit %.3f rad/s)",
			name.c_str(), duration, finalError, peakJointVelocity, velocityLimit);
	return line;
}

MotionDemo::MotionDemo(FakeRobotControlStream& robot)
	: m_robot(robot)
{}

std::vector<MotionSummary> MotionDemo::run()
{
	std::vector<MotionSummary> summaries;
	summaries.push_back(moveToReady());
	if (!summaries.back().succeeded)
		return summaries;
	// Measured only after "ready" has been reached, so both lines start from and return to the
	// same pose.
	const Eigen::Isometry3d home = effectorPose();
	Eigen::Isometry3d away = home;
	// 150 mm along x and y and -150 mm along z, a straight line about 259.8 mm long; the 30° turn
	// is about the world Z axis, because it multiplies from the left.
	away.translation() += Eigen::Vector3d(150.0, 150.0, -150.0);
	away.linear() = Eigen::AngleAxisd(30 * degree, Eigen::Vector3d::UnitZ()).toRotationMatrix() * home.linear();
	summaries.push_back(moveAlongLine("Cartesian line out", away));
	if (summaries.back().succeeded)
		summaries.push_back(moveAlongLine("Cartesian line back", home));
	return summaries;
}

MotionSummary MotionDemo::moveToReady()
{
	const auto model = m_robot.robotInstance()->model();
	// Start from the middle of every joint range, so that the way to "ready" is a real move.
	const Eigen::VectorXd start = model->validJointState(RobotModel::Middle).position.measured;
	// Places the robot directly in the middle state without a motion.
	m_robot.setJointPositions(start);

	MotionSummary summary;
	summary.name = "Joint motion to ready";
	summary.velocityLimit = jointVelocity;
	const Eigen::VectorXd target = groupState(*model, "ready");
	auto parameters = std::make_unique<JointPositionMotionGenerator::Parameters>();
	parameters->targetJointPositions = target;
	parameters->translationalVelocity = lineVelocity;
	parameters->rotationalVelocity = jointVelocity;
	parameters->translationalAcceleration = lineAcceleration;
	parameters->rotationalAcceleration = jointAcceleration;
	auto trace = std::make_shared<MotionTrace>();
	std::unique_ptr<MotionGenerator<Eigen::VectorXd>> generator = std::make_unique<RecordedMotion<Eigen::VectorXd>>(
		std::make_unique<JointPositionMotionGenerator>(std::move(parameters)), [this] { return m_robot.jointPositions(); }, trace,
		m_start);
	// Motions start from the last published state, so the set positions must have been published
	// first.
	awaitPublished(m_robot, m_robot.jointPositions());
	summary.succeeded = awaitMotion(m_robot.startMotion(std::move(generator)));

	const Eigen::VectorXd reached = m_robot.jointPositions();
	// Adds the reached joints at the last cycle time, so duration and peak velocity also cover the
	// final step.
	trace->times.push_back(trace->lastCycleTime);
	trace->jointPositions.push_back(reached);
	summary.trace = *trace;
	summary.duration = trace->duration();
	// Largest absolute joint difference: with errors of 0.001 and -0.003 rad the result is 0.003.
	summary.finalError = (reached - target).cwiseAbs().maxCoeff();
	summary.peakJointVelocity = trace->peakJointVelocity();
	return summary;
}

MotionSummary MotionDemo::moveAlongLine(const std::string& name, const Eigen::Isometry3d& target)
{
	MotionSummary summary;
	summary.name = name;
	summary.cartesian = true;
	summary.velocityLimit = lineVelocity;
	auto parameters = std::make_unique<CartesianInterpolationMotionGenerator::Parameters>();
	parameters->target = target;
	parameters->translationalVelocity = lineVelocity;
	parameters->rotationalVelocity = turnVelocity;
	parameters->translationalAcceleration = lineAcceleration;
	parameters->rotationalAcceleration = turnAcceleration;
	auto trace = std::make_shared<MotionTrace>();
	std::unique_ptr<MotionGenerator<Eigen::Isometry3d>> generator = std::make_unique<RecordedMotion<Eigen::Isometry3d>>(
		std::make_unique<CartesianInterpolationMotionGenerator>(std::move(parameters)),
		[this] { return m_robot.jointPositions(); }, trace, m_start);
	awaitPublished(m_robot, m_robot.jointPositions());
	summary.succeeded = awaitMotion(m_robot.startMotion(std::move(generator)));

	trace->times.push_back(trace->lastCycleTime);
	trace->jointPositions.push_back(m_robot.jointPositions());
	summary.trace = *trace;
	summary.duration = trace->duration();
	summary.peakJointVelocity = trace->peakJointVelocity();
	const Eigen::Isometry3d reached = effectorPose();
	summary.finalError = (reached.translation() - target.translation()).norm();
	// Angle of the rotation that remains between target and reached orientation, in degrees.
	summary.finalOrientationError = Eigen::AngleAxisd(target.linear().transpose() * reached.linear()).angle() / degree;
	summary.peakEffectorSpeed = trace->peakEffectorSpeed();
	return summary;
}

Eigen::Isometry3d MotionDemo::effectorPose() const
{
	const auto instance = m_robot.robotInstance();
	// Kinematics give the pose in the robot's base frame; world_T_base moves it into the frame the
	// targets were built in.
	const auto kinematics = instance->forwardKinematics(m_robot.jointPositions());
	if (!kinematics || !kinematics->base_T_effector)
		throw std::runtime_error("The simulated robot's effector pose cannot be computed");
	return instance->world_T_base() * *kinematics->base_T_effector;
}

}  // namespace Demo
}  // namespace Kestrova
