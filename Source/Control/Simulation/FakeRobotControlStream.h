#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Threading/StoppableThread.h"
#include "Source/Control/ControlIterationInfo.h"
#include "Source/Control/MotionGenerator.h"
#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

/// Names of the controller configurations the simulated robot offers, and of
/// their parameters (the same texts as the Franka runner's).
namespace FakeControllers {
extern const std::string NATIVE_CARTESIAN_IMPEDANCE;
extern const std::string NATIVE_JOINT_IMPEDANCE;
extern const std::string CONSTANT_FORCE;
extern const std::string TRANSLATIONAL_STIFFNESS;
extern const std::string ROTATIONAL_STIFFNESS;
extern const std::string JOINT_STIFFNESS;
extern const std::string PLANAR_STIFFNESS;
extern const std::string AXIS;
extern const std::string FORCE;
}  // namespace FakeControllers

/// A simulated robot: a robot stream that owns a joint vector instead of a
/// connection to hardware. While the host runs it, doWork publishes a state of
/// that vector every millisecond; motions started through its streaming
/// interfaces step their generator on a motion thread of their own at
/// motionLoopRate and move the joints with each step. Concrete simulated robots
/// supply the robot instance (initRobotInstance).
///
/// Offers "StatusInterface", "JointStreamingControlInterface",
/// "CartesianStreamingControlInterface" and "ControllerInterface" (besides the
/// base's "PlanningFrameInterface"). It accepts collision presets but does not
/// offer them by name, since nothing is simulated.
///
/// Threads: the GUI thread configures the stream, sets joints and starts and
/// stops motions; the host's stream worker publishes in doWork; the motion
/// thread steps the generator and publishes each step. Each publishing thread
/// fills a state of its own from the stream's reusable states (see
/// RobotStateStream), so publications on two threads never share one.
/// m_jointMutex guards the joint vector and is held only to copy or replace it,
/// never while a state is published. m_motionMutex guards the running generator,
/// so that stopMotion never reaches a generator the motion thread is releasing;
/// the motion thread does not hold it while it steps the generator.
/// activeMotionGenerator hands out the raw pointer; the generator lives on after
/// its motion ends, until the next motion starts or the stream is destroyed.
class FakeRobotControlStream : public RobotStateStream,
							   public StatusInterface,
							   public JointStreamingControlInterface,
							   public CartesianStreamingControlInterface,
							   public ControllerConfigurationInterface,
							   public CollisionDetectionPresetInterface
{
public:
	FakeRobotControlStream(std::string robotType, const std::string& streamName);
	/// Shuts the stream down (see shutDown).
	~FakeRobotControlStream() override;

	/// Creates the stream's robot instance, unless it has one.
	virtual void initRobotInstance() = 0;
	/// A state of the current joint positions (measured only), stamped now.
	virtual std::unique_ptr<RobotState> generateRobotState();
	/// Refills a state that generateRobotState made before (and that nobody else
	/// holds) with what it would give now, reusing its storage. Subclasses that add
	/// to generateRobotState add the same here.
	virtual void updateRobotState(RobotState& state);

	using RobotStateStream::init;
	/// Creates the instance when missing, moves the joints to their default
	/// position when the joint vector does not fit the model, and publishes.
	bool init();
	/// Publishes a state of the current joint positions: once warm, in a state
	/// published before that nobody holds any more, so that it allocates nothing.
	void publishRobotState();

	/// A copy of the simulated joint positions.
	Eigen::VectorXd jointPositions() const;
	/// Moves the joints; refused, with an error logged, for a vector of the wrong
	/// size. Published at once unless the stream runs (then doWork publishes it).
	void setJointPositions(const Eigen::VectorXd& jointPositions);
	/// Moves the joints so that the effector reaches the world pose, seeded from
	/// the last published state; an unreachable pose changes nothing.
	void setCartesianPose(const Eigen::Isometry3d& world_T_effector);
	/// The number of joints of the model; needs a robot instance.
	int numberOfJoints() const;
	/// The rate at which motions step their generator, in Hz.
	double motionLoopRate() const { return m_motionLoopRate; }

	std::string uuid() const override;
	void configure(const Properties* properties) override;
	void configuration(Properties* properties) const override;
	bool supportsSetting_flange_T_effector_nominal() const override { return false; }

	MotionGeneratorBase* activeMotionGenerator() override;
	bool isMoving() const override;
	bool isError() const override { return false; }
	bool canStartNewMotion() const override;
	bool tryRecoverFromError() override { return true; }
	void stopMotion() override;

	/// Refused (empty result, the caller keeps the generator) while a motion runs,
	/// before the first publication or when the generator's init fails. The
	/// future becomes true when the motion has ended after "Motion finished" and
	/// motionFinished; false when a step gave a joint vector of the wrong size
	/// (the joints keep the last valid step and the motion ends). Once the future
	/// is ready, the next motion is accepted.
	MotionResult startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>&& generator) override;
	/// As above; each pose goes through inverse kinematics, and a pose without
	/// solution leaves the joints where they are (logged each cycle).
	MotionResult startMotion(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>>&& generator) override;

	bool activateCollisionPresetImpl(CollisionDetectionPreset preset) override;

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return init(); }
	bool stopImpl() override { return true; }
	WorkResult doWork() override;

	/// Closes the stream, then ends a running motion and joins its thread.
	/// Concrete streams call it first in their destructor, so that neither the
	/// stream worker nor the motion thread calls into a part being destroyed.
	void shutDown();

	/// Set by concrete streams in their constructor, before any motion.
	void setMotionLoopRate(double rateHz) { m_motionLoopRate = rateHz; }

private:
	enum class StepOutcome
	{
		Continue,
		Finished,
		/// The step cannot be applied; the motion ends unsuccessfully.
		Failed
	};
	/// Steps the running generator once and moves the joints accordingly.
	using MotionStep = std::function<StepOutcome(const ControlIterationInfo&)>;

	/// Whether a motion may start now with this generator; logs the refusal.
	bool acceptsMotion(MotionGeneratorBase* generator);
	MotionResult launchMotion(std::unique_ptr<MotionGeneratorBase> generator, MotionStep step);
	/// The motion thread's body: steps the motion, then ends it before setting the
	/// promise, so that a caller woken by the future can start the next one.
	void runMotion(const MotionStep& step, std::promise<bool>& promise);
	/// Steps until the motion ends; whether it ended successfully.
	bool stepMotion(const MotionStep& step);
	void endMotion();
	StepOutcome applyJointStep(const MotionGeneratorOutput<Eigen::VectorXd>& output);
	StepOutcome applyCartesianStep(const MotionGeneratorOutput<Eigen::Isometry3d>& output);
	Eigen::VectorXd defaultJointPositions() const;
	void logActiveController() const;

	/// The per-cycle record of the running motion; used by the motion thread only.
	ControlIterationInfo m_iterationInfo;
	const std::chrono::milliseconds m_publishPeriod{1};
	mutable std::mutex m_jointMutex;
	Eigen::VectorXd m_jointPositions;
	/// The Cartesian step's solution, solved in place; used by the motion thread only.
	Eigen::VectorXd m_cartesianSolution;
	/// The running generator's step, reused from cycle to cycle; motion thread only.
	MotionGeneratorOutput<Eigen::VectorXd> m_jointOutput;
	MotionGeneratorOutput<Eigen::Isometry3d> m_poseOutput;
	double m_motionLoopRate = 500.0;
	std::unique_ptr<Threading::StoppableThread> m_motionThread;
	/// Serialises startMotion callers.
	std::mutex m_startMutex;
	/// Guards m_motionThread, m_motionRunning and m_motionGenerator.
	mutable std::mutex m_motionMutex;
	/// From the start of a motion until it has ended (just before its promise is
	/// set, or when an exception leaves it); its thread may still be returning.
	bool m_motionRunning = false;
	std::unique_ptr<MotionGeneratorBase> m_motionGenerator;
	/// The last ended motion's generator, kept until the next motion starts.
	std::unique_ptr<MotionGeneratorBase> m_endedGenerator;
};

/// T re-expressed in the orientation of F: R·T·R⁻¹ with R the rotation part of
/// F (its translation plays no part).
Eigen::Isometry3d applyInOtherFrame(const Eigen::Isometry3d& T, const Eigen::Isometry3d& F);

}  // namespace Robotics
}  // namespace Kestrova
