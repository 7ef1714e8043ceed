#pragma once

#include <memory>
#include <string>

#include "Source/Runtime/RobotStateStream.h"
#include "Source/UniversalRobots/URRobotLocation.h"

namespace Kestrova {
namespace Robotics {

class URRunner;

/// The stream that watches and moves a Universal Robots arm through its
/// URRunner. Open offers the runner's "StatusInterface", "ControllerInterface",
/// "CartesianPTPControlInterface" and "JointPTPControlInterface"; start connects
/// the runner, stop disconnects it, close destroys it (a closed stream cannot be
/// opened again). While running it publishes the arm's current state every 100 ms.
///
/// Threads: the host's stream worker runs the life-cycle steps and doWork one at
/// a time; the panels call the runner's interfaces on the GUI thread, and the
/// runner serialises its own work. The runner pointer is replaced only by the
/// constructor and closeImpl, never while doWork runs.
class URControlStream : public RobotStateStream
{
public:
	URControlStream(const URRobotLocation& location, const std::string& streamName);
	~URControlStream() override;

	std::string uuid() const override;
	bool supportsSetting_flange_T_effector_nominal() const override { return false; }

	/// The runner; null after close.
	URRunner* runner() const { return m_runner.get(); }

protected:
	bool openImpl() override;
	bool closeImpl() override;
	bool startImpl() override;
	bool stopImpl() override;
	WorkResult doWork() override;

private:
	std::string address() const;
	void removeRunnerInterfaces();

	std::unique_ptr<URRunner> m_runner;
	/// A lost connection is logged once per start, not every 100 ms.
	bool m_reportedLoss = false;
};

}  // namespace Robotics
}  // namespace Kestrova
