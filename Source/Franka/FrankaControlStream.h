#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Host/Signals/SignalConnection.h"
#include "Host/Signals/SignalReceiver.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

class FrankaLocation;
class FrankaRunner;

/// The controllable robot stream of a Franka Emika Panda arm (stream type
/// Control). All robot work is the FrankaRunner's, which the stream owns: open
/// connects it (and sends the instance's effector override to the robot), start
/// and stop connect and end the forwarding of its states as stream data, close
/// disconnects it. It offers the runner's interfaces under "StatusInterface",
/// "ControllerInterface", "JointStreamingControlInterface",
/// "CartesianStreamingControlInterface" and "CollisionDetectionPresetInterface",
/// and itself as "PlanningFrameInterface" with the robot's nominal end effector.
///
/// Threads: the host calls open, start, stop and close one at a time; the
/// forwarding runs on the runner's monitor thread (so every listener of the
/// stream does); the planning-frame operations come from the GUI thread and are
/// serialised by the runner.
class FrankaControlStream : public RobotStateStream, public SignalReceiver
{
public:
	FrankaControlStream(const FrankaLocation& location, const std::string& name);
	/// Closes the stream (disconnecting the runner), then destroys the runner.
	~FrankaControlStream() override;

	std::string uuid() const override;
	int kind() const override { return 0; }

	/// The robot's nominal end effector in the flange frame (mm); the identity
	/// before the first robot state.
	std::optional<Eigen::Isometry3d> flange_T_effector_nominal() const override;
	/// Places the robot's end effector; false when not connected or moving.
	bool set_flange_T_effector_nominal(const Eigen::Isometry3d& flange_T_effector) override;
	bool supportsSetting_flange_T_effector_nominal() const override { return true; }

	FrankaRunner& runner() const { return *m_runner; }

protected:
	bool openImpl() override;
	bool closeImpl() override;
	bool startImpl() override;
	bool stopImpl() override;
	WorkResult doWork() override;

private:
	std::unique_ptr<FrankaRunner> m_runner;
	std::shared_ptr<SignalConnection> m_stateConnection;
};

}  // namespace Robotics
}  // namespace Kestrova
