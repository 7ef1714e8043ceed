/*
 * Implements the panel test fixture and its stream helpers. SetUp skips the test when no GL
 * application can be had, and otherwise runs the plug-in start-up and factory registration once
 * per process. processEvents pumps the Qt event loop for at least the requested time.
 * PandaStateStream gives an inert State stream the factory's Panda model as its instance, and
 * simulatedStream asks the factory for a simulated stream built with the creation properties it
 * offers for the type.
 */
#include "Tests/Source/Panels/StreamPanelFixtures.h"

#include <QApplication>
#include <QElapsedTimer>

#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Config/Properties.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Plugin/RoboticsAlgorithmControllerFactory.h"
#include "Source/Plugin/RoboticsAlgorithmFactory.h"
#include "Source/Plugin/RoboticsPlugin.h"
#include "Source/Runtime/RobotInstance.h"
#include "Tests/Host/Render/GlTestSupport.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {
namespace {

void startPluginOnce()
{
	// The initialiser of a function-local static runs on the first call only, and C++ makes it
	// thread-safe, so later SetUp calls neither re-run initPlugin nor register the factories
	// twice.
	static const bool started = [] {
		initPlugin();
		// The factories are static locals, so they live until program exit and the registry is
		// given their addresses.
		static RoboticsAlgorithmFactory algorithms;
		static RoboticsAlgorithmControllerFactory controllers;
		FactoryRegistry::get().addAlgorithmFactory(&algorithms);
		FactoryRegistry::get().addControllerFactory(&controllers);
		return true;
	}();
	(void)started;
}

}  // namespace

void StreamPanelTest::SetUp()
{
	std::string reason;
	// When glApplication fails it fills reason, and GTEST_SKIP in SetUp keeps the test body from
	// running.
	if (!Kestrova::Testing::glApplication(&reason))
		GTEST_SKIP() << "No display for GL tests: " << reason;
	startPluginOnce();
}

void StreamPanelTest::processEvents(int milliseconds)
{
	QElapsedTimer timer;
	timer.start();
	// The do-while processes events at least once, even for 0 ms, and each call spends at most 10
	// ms.
	do
		QApplication::processEvents(QEventLoop::AllEvents, 10);
	while (timer.elapsed() < milliseconds);
}

PandaStateStream::PandaStateStream()
	: InertRobotStream("Franka Emika Panda", RobotStreamType::State, "Panda State Stream")
{
	init(std::make_shared<RobotInstance>(RobotFactory::instance().model("Franka Emika Panda")));
}

PandaStateStream::~PandaStateStream()
{
	// Closing happens here, while the object is still a PandaStateStream.
	close();
}

std::unique_ptr<RobotStateStream> simulatedStream(const std::string& robotType)
{
	// When the factory offers no creation properties for the type, empty Properties are passed.
	const Properties properties =
		RobotFactory::instance().streamCreationProperties(RobotStreamType::Simulated, robotType).value_or(Properties());
	return RobotFactory::instance().createStream(RobotStreamType::Simulated, robotType, properties);
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
