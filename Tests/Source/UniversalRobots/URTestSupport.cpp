/*
 * Gives the UR tests a fixture that registers a controller simulator's ports under the loopback
 * address for the fixture's lifetime and clears them in the destructor. It also provides a shared
 * receive record built from values, a one-time registration of the UR blueprints with the robot
 * factory, and a pure-translation transform builder.
 */
#include "Tests/Source/UniversalRobots/URTestSupport.h"

#include <mutex>
#include <thread>

#include "Source/FrontEnd/RobotFactory.h"
#include "Source/UniversalRobots/URBlueprints.h"
#include "Support/ur_rtde/ControllerPorts.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

URSimulatorFixture::URSimulatorFixture()
{
	registerPathHandlersOnce();
	ur_rtde::setControllerPorts(simulatorAddress, simulator.ports());
}

URSimulatorFixture::~URSimulatorFixture()
{
	ur_rtde::clearControllerPorts(simulatorAddress);
}

std::shared_ptr<ur_rtde::RobotState> makeReceiveRecord(const ur_rtde::RobotState::Values& values)
{
	auto record = std::make_shared<ur_rtde::RobotState>();
	record->store(values);
	return record;
}

void registerURBlueprintOnce()
{
	registerPathHandlersOnce();
	static std::once_flag once;
	// std::call_once makes every later call a no-op, so the factory receives each blueprint once
	// per test program even if many tests call this; the blueprints are moved out of the range as
	// they are registered.
	std::call_once(once, [] {
		for (auto& blueprint : urBlueprints())
			RobotFactory::instance().registerBlueprint(std::move(blueprint));
	});
}

Eigen::Isometry3d translation(double x, double y, double z)
{
	Eigen::Isometry3d transform = Eigen::Isometry3d::Identity();
	transform.translation() = Eigen::Vector3d(x, y, z);
	return transform;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
