#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "Source/Runtime/RobotStateStream.h"
#include "Source/UniversalRobots/URRobotLocation.h"

namespace Kestrova {
namespace Robotics {

/// The read-only stream of a Universal Robots arm (always on the UR5e model):
/// open connects an RTDE receive interface, and every 20 ms the stream converts
/// the controller's latest state into a URRobotState and publishes it. It offers
/// no control interface besides "PlanningFrameInterface".
///
/// Threads: the host's stream worker runs the life-cycle steps and doWork one at
/// a time, so the connection record needs no lock; the RTDE layer's receive
/// thread updates the received state, which the conversion copies atomically.
class URStateStream : public RobotStateStream
{
public:
	URStateStream(const URRobotLocation& location, const std::string& streamName);
	~URStateStream() override;

	std::string uuid() const override;
	bool supportsSetting_flange_T_effector_nominal() const override { return false; }

	/// The RTDE output variables the stream asks the controller for.
	static const std::vector<std::string>& capabilities();

protected:
	bool openImpl() override;
	bool closeImpl() override;
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
	WorkResult doWork() override;

private:
	struct Connection;

	const std::chrono::milliseconds m_updatePeriod{20};
	std::unique_ptr<Connection> m_connection;
	/// A lost connection is logged once per connection, not every 20 ms.
	bool m_reportedLoss = false;
	/// Likewise a controller that stopped sending, once per stall.
	bool m_reportedStall = false;
};

}  // namespace Robotics
}  // namespace Kestrova
