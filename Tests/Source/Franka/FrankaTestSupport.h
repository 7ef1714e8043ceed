#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Control/MotionGenerator.h"
#include "Source/Runtime/RobotControlInterfaces.h"

namespace Kestrova {
namespace Robotics {

class FrankaControlStream;

namespace Testing {

/// A generator whose steps a test writes: the step gets the cycle's input, the
/// state the motion started from and whether a stop was requested.
template <typename T>
class ScriptedGenerator : public MotionGenerator<T>
{
public:
	struct Parameters : MotionGeneratorParametersBase<Parameters>
	{};
	using Step =
		std::function<MotionGeneratorOutput<T>(const ControlIterationInfo&, const RobotState& start, bool stopRequested)>;

	explicit ScriptedGenerator(Step step, bool planOk = true)
		: MotionGenerator<T>(std::make_unique<Parameters>())
		, m_step(std::move(step))
		, m_planOk(planOk)
	{}

	void step(const ControlIterationInfo& info, MotionGeneratorOutput<T>& output) override
	{
		output = m_step(info, *this->startState, this->stopRequested.load());
	}

protected:
	bool initImpl() override { return m_planOk; }

private:
	Step m_step;
	bool m_planOk;
};

/// Holds the start joints for `cycles` cycles, then finishes; ends early, one
/// cycle after a stop request.
std::unique_ptr<MotionGenerator<Eigen::VectorXd>> holdFor(int cycles);

/// How a motion ended: true, false, "broken promise", or "pending" after the time-out.
std::string outcome(const MotionResult& result, std::chrono::seconds timeout = std::chrono::seconds(20));

/// A distinct simulated-robot address per test.
std::string testAddress();

/// A Control stream made by "Create Robot Stream" for the simulated Panda at the
/// address, running, with the first offered controller ("Native Cartesian
/// Impedance") active; empty (with a test failure) when that fails.
std::unique_ptr<FrankaControlStream> createControlStream(const std::string& address);

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
