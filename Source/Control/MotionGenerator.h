#pragma once

#include <atomic>
#include <memory>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Control/ControlIterationInfo.h"
#include "Source/Control/MotionGeneratorOutput.h"
#include "Source/Control/MotionGeneratorParameters.h"
#include "Source/Runtime/MotionGeneratorBase.h"
#include "Source/Runtime/RobotState.h"

namespace Kestrova {
namespace Robotics {

/// A generator of set-points of type T: joint positions (Eigen::VectorXd, model
/// joint order, rad or mm) or an effector pose in world coordinates
/// (Eigen::Isometry3d, mm).
///
/// Threads: init runs on the thread that asks for the motion, before the
/// driver's control thread steps it; startState and initialized are
/// only read afterwards. requestStop may come from any thread; stopRequested
/// is the one field the two share.
template <typename T>
class MotionGenerator : public MotionGeneratorBase
{
public:
	explicit MotionGenerator(std::unique_ptr<MotionGeneratorParametersInterface> parameters);
	~MotionGenerator() override;

	/// Copies the state and plans; false, with "No parameters provided" logged,
	/// without a parameter record. A stop request already made stays in force.
	bool init(const RobotState& current) override;
	/// Marks the motion to end itself at its next step; false (ignored) before a successful init.
	bool requestStop() override;
	virtual bool canStart() const;

	/// One step, returned as a new value: step into a fresh output. Final, so that
	/// a generator has one way in: drivers call step every cycle, and an
	/// operator() of a derived class, which they would never reach, does not compile.
	virtual MotionGeneratorOutput<T> operator()(const ControlIterationInfo& info) final;
	/// One step written into a caller-owned output, the form drivers use every
	/// cycle: once the output holds a value of the right size, the generators of
	/// this library allocate nothing. Every field of the output is set. What a
	/// generator does each cycle is its step.
	virtual void step(const ControlIterationInfo& info, MotionGeneratorOutput<T>& output) = 0;

protected:
	/// Plans from startState and parameters; false when the motion cannot be planned.
	virtual bool initImpl() = 0;

	std::unique_ptr<RobotState> startState;
	std::unique_ptr<MotionGeneratorParametersInterface> parameters;
	bool initialized = false;
	std::atomic<bool> stopRequested{false};
};

extern template class MotionGenerator<Eigen::VectorXd>;
extern template class MotionGenerator<Eigen::Isometry3d>;

}  // namespace Robotics
}  // namespace Kestrova
