// What an open robot panel costs the machine: the main window with "Manage
// Robot Stream" on a simulated Panda (made as "Create Robot Stream" makes it),
// measured over seconds of the running event loop, first while the robot stands
// still (it publishes its state every millisecond all the same), then while it
// moves back and forth between two joint states.
//
// Counters per case: CPU time of the whole process and of the GUI thread, each
// as a percentage of one core over the wall time, and the 3D view's frames per
// second. The process time includes the simulated robot's own 1 kHz worker and
// Mesa's rendering threads.
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x800x24" ManageRobotStreamCpuBench
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/Log.h"
#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Gui/MainWindow.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Render/ImageView3D.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"
#include "Source/Control/Simulation/FakeRobotControlStream.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/ManageRobotStreamAlgorithm.h"
#include "Source/Model/RobotModel.h"
#include "Source/Plugin/RoboticsAlgorithmControllerFactory.h"
#include "Source/Plugin/RoboticsAlgorithmFactory.h"
#include "Source/Plugin/RoboticsPlugin.h"
#include "Source/Runtime/RobotInstance.h"

namespace {

using namespace Kestrova;
using namespace Kestrova::Robotics;

constexpr int settleMilliseconds = 5000;
constexpr int measureMilliseconds = 5000;

double seconds(const timeval& t)
{
	return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

double processCpuSeconds()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void runEventLoop(int milliseconds)
{
	QEventLoop loop;
	QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
	loop.exec();
}

/// The application with its window and the robot's panel, made once.
struct Scene
{
	Scene()
	{
		static int argc = 1;
		static char name[] = "ManageRobotStreamCpuBench";
		static char* argv[] = {name, nullptr};
		QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
		application = std::make_unique<QApplication>(argc, argv);
		QtHelpers::installQtMainThreadDispatcher();
		Log::setGlobalLevel(Log::Warning);
		initPlugin();
		FactoryRegistry::get().addAlgorithmFactory(&algorithms);
		FactoryRegistry::get().addControllerFactory(&controllers);

		window = std::make_unique<MainWindow>();
		window->resize(1280, 800);
		window->show();
		CreateRobotStreamAlgorithm create;
		create.streamType = RobotStreamType::Simulated;
		create.robotType = SupportedRobotTypes::FrankaPanda;
		create.start = true;
		create.compute();
		OwningDataList output = create.takeOutput();
		std::unique_ptr<FakeRobotControlStream> made = output.extractFirst<FakeRobotControlStream>();
		robot = made.get();
		if (!robot || !window->dataModel().add(made.release(), ""))
			std::abort();
		window->openAlgorithm(new ManageRobotStreamAlgorithm(robot));
		view = window->display()->view3D(0);
		// As measured by hand: from five seconds after start-up on.
		runEventLoop(settleMilliseconds);
	}

	~Scene()
	{
		window.reset();
		QApplication::processEvents();
	}

	std::unique_ptr<QApplication> application;
	RoboticsAlgorithmFactory algorithms;
	RoboticsAlgorithmControllerFactory controllers;
	std::unique_ptr<MainWindow> window;
	FakeRobotControlStream* robot = nullptr;
	ImageView3D* view = nullptr;
};

Scene& scene()
{
	static Scene* made = new Scene();  // left to the end of the process, as the application's window is
	return *made;
}

void measure(benchmark::State& state)
{
	Scene& s = scene();
	for (auto _ : state)
	{
		const auto wallStart = std::chrono::steady_clock::now();
		const double processStart = processCpuSeconds(), threadStart = threadCpuSeconds();
		const int framesStart = s.view->frameCount();
		runEventLoop(measureMilliseconds);
		const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
		state.counters["process_cpu_percent"] = 100.0 * (processCpuSeconds() - processStart) / wall;
		state.counters["gui_thread_cpu_percent"] = 100.0 * (threadCpuSeconds() - threadStart) / wall;
		state.counters["frames_per_second"] = (s.view->frameCount() - framesStart) / wall;
	}
}

void BM_PanelOpenRobotStill(benchmark::State& state)
{
	measure(state);
}
BENCHMARK(BM_PanelOpenRobotStill)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PanelOpenRobotMoving(benchmark::State& state)
{
	Scene& s = scene();
	const auto model = s.robot->robotInstance()->model();
	const Eigen::VectorXd middle = model->validJointState(RobotModel::Middle).position.measured;
	Eigen::VectorXd turned = middle;
	turned[0] += 1.2;
	turned[3] += 0.6;
	bool outwards = true;
	// A new motion whenever the last one has ended: the robot keeps moving.
	QTimer driver;
	QObject::connect(&driver, &QTimer::timeout, [&] {
		if (!s.robot->canStartNewMotion())
			return;
		auto parameters = std::make_unique<JointPositionMotionGenerator::Parameters>();
		parameters->targetJointPositions = outwards ? turned : middle;
		parameters->rotationalVelocity = 0.5;
		parameters->rotationalAcceleration = 1.0;
		parameters->translationalVelocity = 100.0;
		parameters->translationalAcceleration = 200.0;
		outwards = !outwards;
		std::unique_ptr<MotionGenerator<Eigen::VectorXd>> generator =
			std::make_unique<JointPositionMotionGenerator>(std::move(parameters));
		s.robot->startMotion(std::move(generator));
	});
	driver.start(20);
	runEventLoop(500);
	measure(state);
	driver.stop();
}
BENCHMARK(BM_PanelOpenRobotMoving)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
