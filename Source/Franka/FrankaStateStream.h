#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

class FrankaLocation;

/// The read-only robot stream of a Franka Emika Panda arm (stream type State):
/// open connects without real-time requirements, start runs one reader thread
/// that publishes every robot state (1 kHz), stop ends the reader, close drops
/// the connection. It also answers the robot's nominal end effector and can
/// place the robot's end effector. It registers no control interface.
///
/// Threads: the host calls open, start, stop and close one at a time; the
/// reader thread publishes (so every listener runs on it); the planning-frame
/// operations come from the GUI thread. The record's mutex guards the nominal
/// end effector of the last state (held only to copy it); the connection is
/// never destroyed while the reader uses it (close ends a reader still running).
class FrankaStateStream : public RobotStateStream
{
public:
	FrankaStateStream(const FrankaLocation& location, const std::string& name);
	~FrankaStateStream() override;

	std::string uuid() const override;

	/// The reader thread's body.
	void forwardRobotStates();

	/// The robot's nominal end effector in the flange frame (mm): from the last
	/// state while running, else read from the robot; empty without a connection
	/// or when the robot cannot be read.
	std::optional<Eigen::Isometry3d> flange_T_effector_nominal() const override;
	/// Places the robot's end effector (mm); false without a connection or when
	/// the robot refuses.
	bool set_flange_T_effector_nominal(const Eigen::Isometry3d& flange_T_effector) override;
	bool supportsSetting_flange_T_effector_nominal() const override { return true; }

protected:
	bool openImpl() override;
	bool closeImpl() override;
	bool startImpl() override;
	bool stopImpl() override;
	WorkResult doWork() override;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace Robotics
}  // namespace Kestrova
