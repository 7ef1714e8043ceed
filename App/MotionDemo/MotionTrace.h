#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Control/MotionGenerator.h"

namespace Kestrova {
namespace Demo {

/// The joint positions a robot reached over one motion, one sample per control
/// cycle, on the demo's clock (seconds since the demo started).
struct MotionTrace
{
	std::vector<double> times;
	std::vector<Eigen::VectorXd> jointPositions;
	/// Commanded effector positions of a Cartesian motion (world, mm) at the
	/// times of their cycles: the robot's own reach differs by its IK tolerance.
	std::vector<double> setpointTimes;
	std::vector<Eigen::Vector3d> effectorSetpoints;
	/// Time of the last cycle stepped; its set-point is the motion's final one.
	double lastCycleTime = 0.0;

	/// Largest |finite-difference velocity| of any joint (rad/s).
	double peakJointVelocity() const;
	/// The finite-difference joint velocities, one per sample after the first.
	std::vector<Eigen::VectorXd> jointVelocities() const;
	double duration() const;
	/// Largest speed between consecutive commanded effector positions (mm/s).
	double peakEffectorSpeed() const;
};

/// Runs a generator unchanged and records, every cycle, the joints that the
/// robot reached with the previous set-point (read from the robot itself, not
/// from the cycle's state, which may be one the robot published earlier).
///
/// Threads: the robot's motion thread steps the generator, calls readJoints and
/// is the only writer of the trace; the demo reads the trace only after the
/// motion's future became ready, which orders those writes before its reads.
template <typename T>
class RecordedMotion : public Robotics::MotionGenerator<T>
{
public:
	RecordedMotion(std::unique_ptr<Robotics::MotionGenerator<T>> generator, std::function<Eigen::VectorXd()> readJoints,
		std::shared_ptr<MotionTrace> trace, std::chrono::steady_clock::time_point demoStart)
		: Robotics::MotionGenerator<T>(nullptr)
		, m_generator(std::move(generator))
		, m_readJoints(std::move(readJoints))
		, m_trace(std::move(trace))
		, m_demoStart(demoStart)
	{}

	bool init(const Robotics::RobotState& current) override
	{
		this->initialized = m_generator->init(current);
		return this->initialized;
	}
	bool requestStop() override { return m_generator->requestStop(); }
	bool canStart() const override { return m_generator->canStart(); }

	void step(const Robotics::ControlIterationInfo& info, Robotics::MotionGeneratorOutput<T>& output) override
	{
		const double now = std::chrono::duration<double>(info.startTime - m_demoStart).count() + info.timeSinceStart;
		if (info.iteration > 0)
		{
			m_trace->times.push_back(m_trace->lastCycleTime);
			m_trace->jointPositions.push_back(m_readJoints());
		}
		m_trace->lastCycleTime = now;
		m_generator->step(info, output);
		if constexpr (std::is_same_v<T, Eigen::Isometry3d>)
		{
			m_trace->setpointTimes.push_back(now);
			m_trace->effectorSetpoints.push_back(output.value.translation());
		}
	}

protected:
	bool initImpl() override { return m_generator->canStart(); }

private:
	std::unique_ptr<Robotics::MotionGenerator<T>> m_generator;
	std::function<Eigen::VectorXd()> m_readJoints;
	std::shared_ptr<MotionTrace> m_trace;
	std::chrono::steady_clock::time_point m_demoStart;
};

}  // namespace Demo
}  // namespace Kestrova
