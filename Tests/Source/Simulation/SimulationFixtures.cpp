/*
 * Helpers that register the Franka blueprints with the robot factory once per test program and
 * create a simulated Panda stream through CreateRobotStreamAlgorithm. When asked, the helper waits
 * until the stream is running.
 */
#include "Tests/Source/Simulation/SimulationFixtures.h"

#include <gtest/gtest.h>

#include <mutex>

#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Franka/FrankaBlueprints.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

void registerPandaOnce()
{
	registerPathHandlersOnce();
	// call_once keeps the blueprints from being registered again when several tests call this.
	static std::once_flag once;
	std::call_once(once, [] {
		for (auto& blueprint : frankaBlueprints())
			RobotFactory::instance().registerBlueprint(std::move(blueprint));
	});
}

// Failures are recorded with EXPECT and do not abort, so the result may be null and callers assert
// on it.
std::unique_ptr<FakeRobotControlStream> createSimulatedPanda(bool start)
{
	registerPandaOnce();
	CreateRobotStreamAlgorithm algorithm;
	algorithm.robotType.setValue(SupportedRobotTypes::FrankaPanda);
	algorithm.streamType.setValue(RobotStreamType::Simulated);
	algorithm.start.setValue(start);
	algorithm.compute();
	EXPECT_EQ(algorithm.status(), Algorithm::Success);
	auto output = algorithm.takeOutput();
	auto stream = output.extractFirst<FakeRobotControlStream>();
	EXPECT_TRUE(stream);
	// Waits for Running only when the stream was asked to start.
	if (stream && start)
	{
		EXPECT_TRUE(eventually([&] { return stream->currentState() == Stream::Running; }));
	}
	return stream;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
