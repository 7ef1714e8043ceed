#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Source/Runtime/RobotRunner.h"
#include "Source/UniversalRobots/URRobotLocation.h"

namespace ur_rtde {
class RTDEControlInterface;
class RTDEReceiveInterface;
}  // namespace ur_rtde

namespace Kestrova {
namespace Robotics {

/// The driver of a real Universal Robots arm over RTDE. The controller plans and
/// runs every motion itself: a start sends one asynchronous moveJ or moveL, and a
/// waiter thread polls the arm every 100 ms, publishing its state, until it is
/// steady; then the motion's future becomes true. Status: 0 not connected, 2
/// ready, 5 error (a stop, a fault, a safety mode the runner does not know, or a
/// controller that stopped sending: its newest data older than ten periods of
/// its stream, 20 ms at 500 Hz). A motion waiting while the data stalls ends as
/// failed and the arm is told to stop; the status is ready again once data flows.
///
/// Threads: the host's stream threads connect, disconnect and destroy; the GUI
/// thread starts and stops motions and polls the status; each motion's waiter
/// publishes states and completes its motion; the control stream's worker
/// reads the last state and refreshes it. m_interfaceMutex guards the two
/// interface pointers (held only to copy or replace them; users keep their own
/// shared copy, so a disconnect never pulls an interface from under a waiter).
/// m_motionMutex serialises starts, stops and the waiters' completions with the
/// motion generation, so that exactly one of them ends a motion and a replaced
/// waiter never ends a newer motion or stops its force mode.
class URRunner : public RobotRunner,
				 public ControllerConfigurationInterface,
				 public CartesianPTPControlInterface,
				 public JointPTPControlInterface,
				 public GravityCompensationControlInterface
{
public:
	URRunner(const URRobotLocation& location, const std::shared_ptr<RobotInstance>& instance, RateLimits limits);
	/// Disconnects, then ends the waiter of a motion still recorded.
	~URRunner() override;

	int status() const override;
	/// Opens both RTDE interfaces. Their constructors' exceptions (controller
	/// unreachable, recipe refused, control program not started) reach the caller.
	bool connect() override;
	bool disconnect() override;

	bool isMoving() const override;
	bool isError() const override;
	bool canStartNewMotion() const override;
	/// Reconnects the control interface (the control program is sent again).
	bool tryRecoverFromError() override;
	/// stopL(10.0) for a Cartesian motion, else stopJ(2.0); ends force mode; the
	/// motion's future becomes false.
	void stopMotion() override;

	/// Joint target in radians; speed and acceleration are the rotational limits.
	MotionResult startMotion(const Eigen::VectorXd& target, RateLimits limits) override;
	/// Effector goal in the world (mm); speed and acceleration are the
	/// translational limits (mm), sent in metres.
	MotionResult startMotion(const Eigen::Isometry3d& target, RateLimits limits) override;

	/// Teach mode on and off; false when not connected or refused.
	bool startGravityCompensation() override;
	bool stopGravityCompensation() override;

	/// Converts the controller's current state and publishes it, when connected
	/// and receiving fresh data; false otherwise (nothing published).
	bool refreshState();

	/// The location this runner connects to.
	const URRobotLocation* urLocation() const;

	/// How old the newest data may be before the controller counts as no longer
	/// sending; 0 for the default, ten periods of the stream. Tests that are not
	/// about a stall set a wider one, so that a loaded machine's pauses do not end
	/// their motions.
	void setStalledStreamLimit(std::chrono::microseconds limit);

private:
	struct Impl;
	/// The status and whether a stalled stream made it an error, from one look.
	struct Condition
	{
		int status = 0;
		bool stalled = false;
	};

	Condition condition() const;
	std::shared_ptr<ur_rtde::RTDEReceiveInterface> receiveInterface() const;
	std::shared_ptr<ur_rtde::RTDEControlInterface> controlInterface() const;
	bool handleForceModeStart(ur_rtde::RTDEControlInterface& control);
	/// Ends the recorded motion (joining its waiter) before a new one replaces it.
	void replaceMotion();
	MotionResult launchWaiter(bool cartesian);
	void waitForMotionCompletion(uint64_t generation);
	/// Whether no start or stop came after the motion of this generation.
	bool isCurrentMotion(uint64_t generation) const;
	bool publishCurrentState(ur_rtde::RTDEReceiveInterface& receive);
	/// Whether the newest data is older than the limit (or there is none yet);
	/// logs the start and the end of a stall once each.
	bool streamStalled(const ur_rtde::RTDEReceiveInterface& receive) const;
	std::chrono::steady_clock::duration stalledStreamLimit(const ur_rtde::RTDEReceiveInterface& receive) const;
	std::string address() const;
	/// stopL(10.0) for a Cartesian motion, else stopJ(2.0), then forceModeStop.
	static void stopArm(ur_rtde::RTDEControlInterface& control, bool cartesian);

	std::unique_ptr<Impl> m_impl;
	mutable std::mutex m_interfaceMutex;
	mutable std::mutex m_motionMutex;
	uint64_t m_motionGeneration = 0;
	/// 0: ten periods of the stream.
	std::atomic<int64_t> m_stalledStreamLimitUs{0};
	mutable std::atomic<bool> m_reportedStall{false};
};

}  // namespace Robotics
}  // namespace Kestrova
