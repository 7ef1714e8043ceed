#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Source/Control/MotionGenerator.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// What a scripted generator does and what it saw.
struct ScriptedMotion
{
	/// Steps until the generator reports finished (also on the step after a stop request).
	int steps = 5;
	/// Added to every joint per step.
	double increment = 0.001;
	/// From this step on the set-point has one joint too few; -1: never.
	int wrongSizeFrom = -1;
	/// From this step on the generator throws; -1: never.
	int throwFrom = -1;
	/// init refuses the motion.
	bool refuseInit = false;
	/// The first step waits until this is true, so a test can act while the motion runs.
	std::atomic<bool> released{true};

	std::mutex mutex;
	/// timeSinceStart of every step, in order.
	std::vector<double> stepTimes;
};

struct ScriptedParameters : MotionGeneratorParametersBase<ScriptedParameters>
{};

/// Moves every joint by a fixed increment per step from the start state.
class ScriptedJointGenerator : public MotionGenerator<Eigen::VectorXd>
{
public:
	explicit ScriptedJointGenerator(std::shared_ptr<ScriptedMotion> script)
		: MotionGenerator(std::make_unique<ScriptedParameters>())
		, m_script(std::move(script))
	{}

	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output) override
	{
		while (!m_script->released.load())
			std::this_thread::yield();
		{
			std::lock_guard<std::mutex> lock(m_script->mutex);
			m_script->stepTimes.push_back(info.timeSinceStart);
		}
		if (m_script->throwFrom >= 0 && info.iteration >= m_script->throwFrom)
			throw std::runtime_error("too far from the commanded pose");
		const Eigen::VectorXd& start = startState->jointState.position.measured;
		output.value = start.array() + m_script->increment * (info.iteration + 1);
		if (m_script->wrongSizeFrom >= 0 && info.iteration >= m_script->wrongSizeFrom)
			output.value = start.head(start.size() - 1);
		output.finished = info.iteration + 1 >= m_script->steps || stopRequested.load();
		output.error = false;
	}

protected:
	bool initImpl() override { return !m_script->refuseInit; }

private:
	std::shared_ptr<ScriptedMotion> m_script;
};

/// Holds one effector pose (world frame) for a number of steps.
class FixedPoseGenerator : public MotionGenerator<Eigen::Isometry3d>
{
public:
	FixedPoseGenerator(const Eigen::Isometry3d& pose, int steps)
		: MotionGenerator(std::make_unique<ScriptedParameters>())
		, m_pose(pose)
		, m_steps(steps)
	{}

	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::Isometry3d>& output) override
	{
		output = {info.iteration + 1 >= m_steps, false, m_pose};
	}

protected:
	bool initImpl() override { return true; }

private:
	Eigen::Isometry3d m_pose;
	int m_steps;
};

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
