// The Panda with hand in the 3D view: frames per second of the view drawing it
// (Mesa's software renderer on a private Xvfb, 800x600), and the time from a new
// robot state to posed meshes (forward kinematics and one matrix per mesh).
#include <cmath>
#include <memory>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <benchmark/benchmark.h>

#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Source/Common/IO.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Visualization/RobotVisualization.h"
#include "Tests/Host/Render/GlTestSupport.h"

namespace {

using namespace Kestrova;
using namespace Kestrova::Robotics;

std::shared_ptr<RobotInstance> pandaWithHand()
{
	static const auto model = [] {
		IO::registerDefaultPathHandlers();
		return std::make_shared<const RobotModel>(
			RobotModel::loadFromFiles("robres://Robots/franka/franka_description", "urdf/panda_arm_hand.urdf",
				"urdf/panda_arm_hand.srdf", "panda_manipulator", {"panda_link0", "panda_link8", "panda_hand_tcp"}));
	}();
	return std::make_shared<RobotInstance>(model);
}

/// A state that differs from the last one, as a moving robot publishes.
RobotState movingState(const std::shared_ptr<RobotInstance>& instance, int64_t step)
{
	static const JointState neutral = RobotState(instance).jointState;
	JointState joints = neutral;
	const double phase = 0.01 * static_cast<double>(step);
	for (Eigen::Index i = 0; i < 7; ++i)
		joints.position.measured[i] += 0.3 * std::sin(phase + static_cast<double>(i));
	return RobotState(instance, joints);
}

/// Asks for a frame and processes events until the view has drawn it and the
/// renderer has finished it.
void drawFrame(ImageView3D& view)
{
	const int frames = view.frameCount();
	view.update();
	while (view.frameCount() == frames)
		QApplication::processEvents(QEventLoop::AllEvents);
	view.makeCurrent();
	view.context()->functions()->glFinish();
	view.doneCurrent();
}

void BM_ViewFramesPandaWithHand(benchmark::State& benchmarkState)
{
	std::string reason;
	if (!Testing::glApplication(&reason))
	{
		benchmarkState.SkipWithError(("no display: " + reason).c_str());
		return;
	}
	const bool moving = benchmarkState.range(0) != 0;
	auto instance = pandaWithHand();
	ImageView3D view;
	RobotVisualization visualization(instance, nullptr);
	visualization.setOutputView(view.volumeView());
	visualization.draw(false);
	visualization.show();
	Testing::renderView(view, 800, 600);
	int64_t step = 0;
	for (auto _ : benchmarkState)
	{
		if (moving)
			visualization.setRobotState(movingState(instance, ++step));
		drawFrame(view);
	}
	visualization.hide();
	if (view.frameCount() < benchmarkState.iterations())
		benchmarkState.SkipWithError("the view drew fewer frames than asked for");
	benchmarkState.counters["fps"] =
		benchmark::Counter(static_cast<double>(benchmarkState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewFramesPandaWithHand)->Arg(0)->Arg(1)->ArgName("moving")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StateToPosedMeshes(benchmark::State& benchmarkState)
{
	auto instance = pandaWithHand();
	RobotVisualization visualization(instance, nullptr);
	visualization.draw(false);
	int64_t step = 0;
	for (auto _ : benchmarkState)
		visualization.setRobotState(movingState(instance, ++step));
	benchmarkState.SetItemsProcessed(benchmarkState.iterations());
}
BENCHMARK(BM_StateToPosedMeshes)->Unit(benchmark::kMicrosecond);

void BM_UnchangedStateSkipsPosing(benchmark::State& benchmarkState)
{
	auto instance = pandaWithHand();
	RobotVisualization visualization(instance, nullptr);
	const RobotState state = movingState(instance, 1);
	visualization.setRobotState(state);
	for (auto _ : benchmarkState)
		visualization.setRobotState(state);
}
BENCHMARK(BM_UnchangedStateSkipsPosing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
