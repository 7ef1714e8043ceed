#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Core/Log.h"
#include "Source/Control/ControlIterationInfo.h"
#include "Source/Control/Streaming/RuckigMotionGenerators.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

constexpr double CycleTime = 0.001;

/// A robot the generator serves, at a start configuration away from singularities.
struct StreamingRobot
{
	std::string name;
	std::shared_ptr<RobotInstance> instance;
	Eigen::VectorXd start;

	/// World pose of the active chain's tip at the joint positions q.
	Eigen::Isometry3d tipPose(const Eigen::VectorXd& q) const
	{
		return instance->world_T_base() * *instance->forwardKinematics(q)->base_T_flange;
	}
};

inline StreamingRobot pandaRobot()
{
	static const auto model = pandaArmModel();
	return {"Panda (7 joints)", std::make_shared<RobotInstance>(model), groupStateVector(*model, "ready")};
}

inline StreamingRobot urRobot()
{
	static const auto model = std::make_shared<const RobotModel>(loadEmbedded(urArm("ur5e")));
	Eigen::VectorXd start(6);
	start << 0.3, -1.2, 1.5, -1.9, -1.5, 0.2;
	return {"UR5e (6 joints)", std::make_shared<RobotInstance>(model), start};
}

inline std::unique_ptr<RuckigCartesianStreamingMotionGenerator::Parameters> limits(
	double velocity, double acceleration, double jerk)
{
	return std::make_unique<RuckigCartesianStreamingMotionGenerator::Parameters>(
		velocity, 0.0, acceleration, 0.0, jerk, CycleTime);
}

/// Repeats `send` (a goal update, or an init that takes a goal sent before it)
/// while its inverse kinematics fails, as a tracking stream keeps sending its
/// pose: the solver works under a time budget that a loaded machine or a
/// sanitizer can exhaust. True when one attempt was solved.
template <typename Send>
bool untilSolved(Send send)
{
	for (int attempt = 0; attempt < 20; ++attempt)
	{
		Log::ScopedCapture capture(Log::Debug);
		send();
		if (capture->countContaining("Failed to compute inverse kinematics") == 0)
			return true;
	}
	return false;
}

/// Drives a generator as a robot's 1 ms control loop does: every step sees a
/// state whose joints are the previous command, and the step's value becomes the
/// next command. Keeps the largest finite-difference velocity, acceleration and
/// jerk of the commands, which bound the true ones from below.
class ClosedLoop
{
public:
	ClosedLoop(RuckigCartesianStreamingMotionGenerator& generator, StreamingRobot robot)
		: m_generator(generator)
		, m_robot(std::move(robot))
		, m_history(3, m_robot.start)
	{}

	RobotState state() const
	{
		JointState joints;
		joints.position.measured = m_history.back();
		return RobotState(m_robot.instance, joints, std::nullopt, m_cycles, m_cycles);
	}

	bool init() { return m_generator.init(state()); }

	MotionGeneratorOutput<Eigen::VectorXd> step()
	{
		m_info.robotState = state();
		++m_info.iteration;
		m_info.dt = m_info.iteration == 0 ? 0.0 : CycleTime;
		m_info.timeSinceStart = m_info.iteration * CycleTime;
		MotionGeneratorOutput<Eigen::VectorXd> output = m_generator(m_info);
		++m_cycles;
		if (!output.error)
			record(output.value);
		return output;
	}

	/// Steps until the generator finishes or the cycles run out; true when it finished.
	bool runUntilFinished(int maxCycles)
	{
		for (int cycle = 0; cycle < maxCycles; ++cycle)
		{
			if (step().finished)
				return true;
		}
		return false;
	}

	const Eigen::VectorXd& position() const { return m_history.back(); }
	Eigen::VectorXd velocity() const { return (m_history[2] - m_history[1]) / CycleTime; }
	Eigen::Isometry3d tipPose() const { return m_robot.tipPose(position()); }

	/// Largest |jerk| of any joint since the last call (and resets it).
	double takePeakJerk() { return std::exchange(m_peakJerk, 0.0); }
	double peakVelocity() const { return m_peakVelocity; }
	double peakAcceleration() const { return m_peakAcceleration; }

private:
	void record(const Eigen::VectorXd& command)
	{
		const Eigen::VectorXd& q0 = m_history[0];
		const Eigen::VectorXd& q1 = m_history[1];
		const Eigen::VectorXd& q2 = m_history[2];
		const double dt = CycleTime;
		m_peakVelocity = std::max(m_peakVelocity, (command - q2).cwiseAbs().maxCoeff() / dt);
		m_peakAcceleration = std::max(m_peakAcceleration, (command - 2.0 * q2 + q1).cwiseAbs().maxCoeff() / (dt * dt));
		m_peakJerk = std::max(m_peakJerk, (command - 3.0 * q2 + 3.0 * q1 - q0).cwiseAbs().maxCoeff() / (dt * dt * dt));
		m_history.erase(m_history.begin());
		m_history.push_back(command);
	}

	RuckigCartesianStreamingMotionGenerator& m_generator;
	StreamingRobot m_robot;
	/// The last three commands, oldest first (the start repeated before the first step).
	std::vector<Eigen::VectorXd> m_history;
	ControlIterationInfo m_info;
	unsigned long long m_cycles = 0;
	double m_peakVelocity = 0.0;
	double m_peakAcceleration = 0.0;
	double m_peakJerk = 0.0;
};

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
