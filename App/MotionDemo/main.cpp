// The motion demo: a simulated Panda, made through "Create Robot Stream", moves
// to its "ready" state, along a straight line and back; a summary of every
// motion is printed and the joint positions and velocities are plotted to a PNG.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <QtWidgets/QApplication>

#include "App/MotionDemo/MotionDemo.h"
#include "App/MotionDemo/MotionPlot.h"
#include "Host/Core/Log.h"
#include "Host/Data/Stream.h"
#include "Source/Common/IO.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Control/Simulation/FakeRobotControlStream.h"
#include "Source/Franka/FrankaBlueprints.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Runtime/RobotInstance.h"

using namespace Kestrova;

namespace {

/// Waits until the host worker has started the stream (at most a few seconds).
bool awaitRunning(const Stream& stream)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (stream.currentState() != Stream::Running && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	return stream.currentState() == Stream::Running;
}

std::unique_ptr<Robotics::FakeRobotControlStream> createSimulatedPanda()
{
	for (auto& blueprint : Robotics::frankaBlueprints())
		Robotics::RobotFactory::instance().registerBlueprint(std::move(blueprint));
	Robotics::CreateRobotStreamAlgorithm create;
	create.streamType = Robotics::RobotStreamType::Simulated;
	create.robotType = Robotics::SupportedRobotTypes::FrankaPanda;
	create.start = true;
	create.compute();
	if (create.status() != Algorithm::Success)
		return nullptr;
	OwningDataList output = create.takeOutput();
	return output.extractFirst<Robotics::FakeRobotControlStream>();
}

}  // namespace

int main(int argc, char** argv)
{
	const std::string plotPath = argc > 1 ? argv[1] : "motion-demo.png";
	// The plot is drawn without a display.
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	QApplication application(argc, argv);
	Robotics::IO::registerDefaultPathHandlers();

	auto robot = createSimulatedPanda();
	if (!robot || !awaitRunning(*robot))
	{
		std::fprintf(stderr, "The simulated Panda could not be created and started through \"Create Robot Stream\"\n");
		return 1;
	}
	std::printf("Simulated robot \"%s\" running, motions stepped at %.0f Hz\n", robot->name().c_str(), robot->motionLoopRate());

	Demo::MotionDemo demo(*robot);
	const auto motions = demo.run();
	bool succeeded = true;
	for (const auto& motion : motions)
	{
		std::printf("%s\n", motion.describe().c_str());
		succeeded = succeeded && motion.succeeded;
	}

	std::string error;
	if (!Demo::writeMotionPlot(motions, robot->robotInstance()->model()->jointNames(true), plotPath, error))
	{
		std::fprintf(stderr, "%s\n", error.c_str());
		return 1;
	}
	std::printf("Joint positions and velocities plotted to %s\n", plotPath.c_str());
	return succeeded && motions.size() == 3 ? 0 : 1;
}
