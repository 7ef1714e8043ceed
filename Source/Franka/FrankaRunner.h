#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <franka/control_types.h>
#include <franka/log.h>
#include <franka/model.h>
#include <franka/robot.h>
#include <franka/robot_state.h>

#include "Host/Threading/StoppableThread.h"
#include "Source/Control/HandoffQueue.h"
#include "Source/Control/MotionGenerator.h"
#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotRunner.h"

namespace Kestrova {
namespace Robotics {

class FrankaLocation;
class TorqueControllerBase;

/// The driver of one Franka Emika Panda arm through its robot library: connects
/// (loading the robot's dynamics model), runs a monitor thread that publishes
/// every robot state, answers the status queries from the last state, runs one
/// motion at a time inside the robot's 1 kHz control loop with the robot's own
/// impedance controller, stops motions, recovers from errors, and applies the
/// collision presets, the payload and the end effector.
///
/// Status codes: 0 not connected (also after the connection was lost), 3 moving,
/// 4 busy (a stop was requested, or the robot moves under another command
/// source or is guided by hand), 5 error (reflex, current errors, or a mode
/// other than idle, move, guiding and user-stopped), 2 ready, 1 stopped by the
/// user; tested in this order.
///
/// Threads:
/// - API callers (GUI thread, algorithm threads) call connect, disconnect, the
///   status queries, startMotion, stopMotion, the settings and the accessors.
/// - The monitor thread (one per connection) publishes states: while no motion
///   runs it reads the robot under m_robotMutex (taken with try_lock, so it
///   never waits for a whole motion), and publishes after releasing it; while a
///   motion runs it drains the state queue.
/// - The motion thread (one per motion) holds m_robotMutex for the whole control
///   loop; inside it the robot library calls the control callback every 1 ms.
///   The callback takes no lock of this class, never allocates and logs only on
///   events; it hands every state to the monitor through the state queue (one
///   producer, one consumer, made large enough never to grow in a motion).
/// - m_lastFrankaStateMutex guards the last robot state (held only to copy it);
///   m_callbackMutex guards both callback lists (held while the monitor or the
///   motion thread calls them); m_activeGeneratorMutex guards the pointer to the
///   running generator, so that stopMotion never reaches a destroyed one.
/// - The velocity limit, the stop flag, the loop flag and the lost-connection
///   flag are atomics.
class FrankaRunner : public RobotRunner,
					 public ControllerConfigurationInterface,
					 public JointStreamingControlInterface,
					 public CartesianStreamingControlInterface,
					 public CollisionDetectionPresetInterface
{
public:
	/// States the queue holds without growing: far more than a motion leaves
	/// queued while the monitor publishes one state per 100 µs pass.
	static constexpr std::size_t stateQueueCapacity = 4096;

	/// What the control callback, the monitor thread and the API share.
	struct RealtimeExchange
	{
		RealtimeExchange()
			: stateQueue(stateQueueCapacity)
		{}

		/// The robot's dynamics model; kept across disconnects.
		std::optional<franka::Model> model;
		/// Every state of a motion, from the control callback to the monitor.
		HandoffQueue<franka::RobotState> stateQueue;
		/// The most recent robot state; guarded by m_lastFrankaStateMutex.
		std::optional<franka::RobotState> lastFrankaState;
		/// True while a motion's control thread runs.
		std::atomic<bool> controlLoopRunning{false};
		/// States pushed into the queue (by the callback) and published from it (by
		/// the monitor), so that a motion's end can wait for its states to be out.
		std::atomic<std::uint64_t> queuedStates{0};
		std::atomic<std::uint64_t> publishedQueuedStates{0};
	};

	FrankaRunner(const FrankaLocation& location, const std::shared_ptr<RobotInstance>& instance, const RateLimits& limits);
	/// Ends the motion thread, then the monitor thread, then the connection.
	~FrankaRunner() override;

	int status() const override;
	bool isMoving() const override;
	bool isError() const override;
	bool canStartNewMotion() const override;

	/// Connects to the address of the location and starts the monitor thread; a
	/// connected runner is disconnected first. False, with a message, when the
	/// robot cannot be reached or a motion runs.
	bool connect() override;
	/// Ends the monitor thread and the connection; refused during a motion.
	bool disconnect() override;

	/// Asks the running generator to stop; without one, stops the robot.
	void stopMotion() override;
	bool tryRecoverFromError() override;
	/// Also keeps the velocity limit for the control callback.
	void setRateLimits(RateLimits limits) override;

	MotionResult startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>&& generator) override;
	MotionResult startMotion(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>>&& generator) override;

	TorquesResult computeCoriolisNative(const RobotState& state) override;
	JacobianResult computeJacobianNative(const RobotState& state) override;
	TorquesResult computeGravityNative(const RobotState& state) override;

	bool activateCollisionPresetImpl(CollisionDetectionPreset preset) override;

	/// Payload in the robot library's units (kg, m in the flange frame, kg·m²);
	/// false when not connected, moving, or refused by the robot.
	bool setLoad(double mass, const Eigen::Vector3d& centerOfMass, const Eigen::Matrix3d& inertia);
	/// Poses of the last robot state in millimetres; the identity, with an error
	/// logged, before the first state.
	Eigen::Isometry3d endEffectorPosition() const;
	Eigen::Isometry3d nominalEndEffectorOffset() const;
	Eigen::Isometry3d endEffectorOffset() const;
	/// Places the robot's end-effector frame at flange_T_effector (mm); false
	/// when not connected, moving, or refused by the robot.
	bool setEndEffectorOffset(const Eigen::Isometry3d& flange_T_effector);

	/// Called on the monitor thread with every 10th state of a motion.
	void addMonitoringCallback(const std::function<void(const franka::RobotState&)>& callback);
	/// Called on the motion thread with the robot's log of a failed control loop.
	void addExceptionLoggingCallback(const std::function<void(const std::vector<franka::Record>&)>& callback);

	/// Sends the impedance of a native configuration and names the controller
	/// mode; std::runtime_error when a parameter is missing or unreadable.
	static franka::ControllerMode applyNativeControllerParameters(franka::Robot& robot, ControllerConfiguration& configuration);
	/// The torque controller a non-native configuration names; null for an unknown name.
	static std::unique_ptr<TorqueControllerBase> createController(
		const ControllerConfiguration& configuration, DynamicsInterface& dynamics);

	/// A copy of the last robot state, if any.
	std::optional<franka::RobotState> lastFrankaState() const;

	/// The monitor thread's body.
	void monitor();

private:
	struct MotionContext;
	template <typename T, typename Command>
	MotionResult startMotion(
		std::unique_ptr<MotionGenerator<T>>&& generator, std::function<Command(const T&, const franka::RobotState&)> conversion);
	template <typename T, typename Command>
	void runControlThread(const std::shared_ptr<MotionContext>& context, MotionGenerator<T>* generator,
		const std::function<Command(const T&, const franka::RobotState&)>& conversion);
	void writeFailureReport(const MotionContext& context, const std::string& reason) const;
	void storeLastFrankaState(const franka::RobotState& state);
	/// Once a control loop has returned (robot mutex held): waits for the monitor to
	/// publish the loop's states, then stores and publishes the robot's state.
	void readStateAfterMotion();
	void publishFrankaState(const franka::RobotState& state);

	std::unique_ptr<RealtimeExchange> m_exchange;
	const unsigned int m_monitoringRate = 100;
	std::atomic<bool> m_stopRequested{false};
	std::atomic<bool> m_connectionLost{false};
	/// rad/s; read by the control callback every cycle.
	std::atomic<double> m_jointVelocityLimit{0.0};
	std::unique_ptr<franka::Robot> m_robot;
	std::mutex m_robotMutex;
	mutable std::mutex m_lastFrankaStateMutex;
	std::mutex m_callbackMutex;
	std::vector<std::function<void(const std::vector<franka::Record>&)>> m_exceptionLoggingCallbacks;
	std::vector<std::function<void(const franka::RobotState&)>> m_monitoringCallbacks;
	std::mutex m_activeGeneratorMutex;
	MotionGeneratorBase* m_activeGenerator = nullptr;
	std::unique_ptr<Threading::StoppableThread> m_monitorThread;
};

}  // namespace Robotics
}  // namespace Kestrova
