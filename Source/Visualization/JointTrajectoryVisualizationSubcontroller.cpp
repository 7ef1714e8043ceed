/*
 * Shows one sample of a joint trajectory as a half-transparent ghost robot and, when asked, steps
 * through the samples. init builds the ghost from the stream's robot instance and wires the form.
 * setTrajectory or updateTrajectory stores the samples, resets the position slider and starts the
 * animation when "Animate" is checked. The animation thread only queues sample indices through
 * postStep. showPendingSteps, on the GUI thread, moves the position slider, whose valueChanged
 * signal drives onPositionChanged, which poses the ghost; the pass-ended marker unchecks
 * "Animate", which stops the thread.
 */
#include "Source/Visualization/JointTrajectoryVisualizationSubcontroller.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Host/Render/GlMesh.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Threading/StoppableThread.h"
#include "Source/Common/JointTrajectoryDataComponent.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Source/Visualization/RobotVisualization.h"

namespace Kestrova {
namespace Robotics {

namespace {

const std::string logCategory = "JointTrajectoryVisualizationSubcontroller";

// Alpha that init gives every ghost mesh, together with the overlay depth bias.
constexpr float ghostAlpha = 0.5f;
/// One sample every (period - speed) milliseconds.
constexpr int animationPeriodMs = 100;
/// The step that ends a pass without looping: "Animate" is unchecked.
constexpr int passEnded = -1;

}  // namespace

JointTrajectoryVisualizationSubcontroller::JointTrajectoryVisualizationSubcontroller(QWidget* parent)
	: QWidget(parent)
{
	buildForm();
}

JointTrajectoryVisualizationSubcontroller::~JointTrajectoryVisualizationSubcontroller()
{
	// Steps still queued are dropped; then the animation thread ends.
	m_handOver.close();
	// Joins the animation thread before any member goes, because until it ends it may still queue
	// steps that call back into this object.
	stopAnimation();
	m_trajectory.clear();
	if (m_ghost)
		m_ghost->hide();
	m_ghost.reset();
}

void JointTrajectoryVisualizationSubcontroller::buildForm()
{
	setObjectName("JointTrajectoryVisualizationSubcontroller");
	resize(319, 191);
	setWindowTitle(tr("Form"));
	m_verticalLayout = new QVBoxLayout(this);
	m_verticalLayout->setObjectName("verticalLayout");
	m_gridLayout2 = new QGridLayout;
	m_gridLayout2->setObjectName("gridLayout_2");
	m_checkBoxAnimate = new QCheckBox(tr("Animate"), this);
	m_checkBoxAnimate->setObjectName("checkBox_animate");
	// Checked to match m_animate and m_loop, which both start true; the toggled signals that keep
	// them in step are connected only in init.
	m_checkBoxAnimate->setChecked(true);
	m_gridLayout2->addWidget(m_checkBoxAnimate, 0, 0);
	m_checkBoxLoop = new QCheckBox(tr("Loop"), this);
	m_checkBoxLoop->setObjectName("checkBox_loop");
	m_checkBoxLoop->setChecked(true);
	m_gridLayout2->addWidget(m_checkBoxLoop, 0, 1);
	m_verticalLayout->addLayout(m_gridLayout2);

	m_gridLayout = new QGridLayout;
	m_gridLayout->setObjectName("gridLayout");
	m_label3 = new QLabel(tr("Speed"), this);
	m_label3->setObjectName("label_3");
	m_gridLayout->addWidget(m_label3, 0, 0);
	m_sliderSpeed = new QSlider(Qt::Horizontal, this);
	m_sliderSpeed->setObjectName("horizontalSlider_speed");
	// The range 0..99 keeps the pause (100 - speed) at 1 ms or more: speed 99 gives 1 ms per
	// sample, speed 0 gives 100 ms. Until the slider moves, m_speed keeps its initial 1, which
	// gives 99 ms.
	m_sliderSpeed->setRange(0, 99);
	m_sliderSpeed->setValue(0);
	m_gridLayout->addWidget(m_sliderSpeed, 0, 1);
	m_label4 = new QLabel(tr("Position"), this);
	m_label4->setObjectName("label_4");
	m_gridLayout->addWidget(m_label4, 1, 0);
	m_sliderPosition = new QSlider(Qt::Horizontal, this);
	m_sliderPosition->setObjectName("horizontalSlider_position");
	m_sliderPosition->setTickPosition(QSlider::TicksBothSides);
	m_gridLayout->addWidget(m_sliderPosition, 1, 1);
	m_verticalLayout->addLayout(m_gridLayout);
}

void JointTrajectoryVisualizationSubcontroller::init(RobotStateStream* stream, ImageView3D* view)
{
	m_view = view;
	m_stream = stream;
	std::shared_ptr<const RobotInstance> instance;
	if (m_stream)
	{
		// The instance of the last received state comes first; the stream's own instance is the
		// fallback when no state has arrived or the state has none.
		if (const auto last = m_stream->lastRobotState())
			instance = last->instance;
		if (!instance)
			instance = m_stream->robotInstance();
	}
	// An earlier ghost is dropped, so a repeated init rebuilds it for the new stream.
	if (m_ghost)
		m_ghost->hide();
	m_ghost.reset();
	if (!instance)
	{
		Log::log(Log::Error, logCategory,
			"The robot stream has no robot instance, so no trajectory can be shown; open the panel on a stream with a robot.");
	}
	else
	{
		m_ghost = std::make_shared<RobotVisualization>(instance, nullptr);
		if (m_view)
			m_ghost->setOutputView(m_view->volumeView());
		// Applied once here; the ghost stays hidden until updateTrajectory receives samples.
		m_ghost->adjustMeshes([](GlMesh& mesh) {
			mesh.setAlpha(ghostAlpha);
			mesh.setDepthBias(RobotVisualization::overlayDepthBias);
		});
		m_ghost->hide();
	}

	// UniqueConnection keeps a repeated init from connecting the member slots twice.
	connect(m_sliderPosition, &QSlider::valueChanged, this, &JointTrajectoryVisualizationSubcontroller::onPositionChanged,
		Qt::UniqueConnection);
	// Speed and loop go into atomics because the animation thread reads them, while the widgets
	// themselves belong to the GUI thread.
	connect(m_sliderSpeed, &QSlider::valueChanged, this, [this](int value) { m_speed.store(value); });
	connect(m_checkBoxAnimate, &QCheckBox::toggled, this, &JointTrajectoryVisualizationSubcontroller::onAnimateChanged,
		Qt::UniqueConnection);
	connect(m_checkBoxLoop, &QCheckBox::toggled, this, [this](bool loop) { m_loop.store(loop); });
}

void JointTrajectoryVisualizationSubcontroller::setTrajectory(const std::shared_ptr<TrackingSequence>& sequence)
{
	if (!sequence)
	{
		updateTrajectory({});
		return;
	}
	const auto* component = sequence->components().get<JointTrajectoryDataComponent>();
	if (!component)
	{
		Log::log(Log::Warning, logCategory,
			"The tracking sequence '" + sequence->name() +
				"' carries no joint positions (JointPositionDataComponent), so there is no trajectory to show; use a "
				"sequence recorded or generated from a robot.");
		updateTrajectory({});
		return;
	}
	updateTrajectory(component->jointPositions());
}

void JointTrajectoryVisualizationSubcontroller::updateTrajectory(const std::vector<Eigen::VectorXd>& positions)
{
	m_trajectory = positions;
	// If the slider already stands at 0, setValue emits nothing, so the explicit call below shows
	// the sample. m_trajectory is already replaced, so it is sample 0 of the new trajectory that
	// appears.
	m_sliderPosition->setValue(0);
	onPositionChanged(0);
	const int highest = static_cast<int>(m_trajectory.size()) - 1;
	// Only the maximum is set: an empty trajectory lowers the slider to -1, and
	// that minimum stays; position -1 shows nothing.
	m_sliderPosition->setMaximum(highest);
	// The animation thread reloads this bound on every step, so a running pass follows the new
	// length; for example, 20 samples give 19.
	m_highestIndex.store(highest);
	if (m_ghost)
	{
		if (m_trajectory.empty())
			m_ghost->hide();
		else
			m_ghost->show();
	}
	if (m_view)
		m_view->requestUpdate();
	// startAnimation does nothing while a thread runs, so a running animation simply continues
	// over the new samples.
	if (m_animate)
		startAnimation();
}

void JointTrajectoryVisualizationSubcontroller::onPositionChanged(int position)
{
	// Out-of-range positions, including the -1 an empty trajectory allows, leave the ghost as it
	// is.
	if (position < 0 || position >= static_cast<int>(m_trajectory.size()) || !m_stream || !m_stream->robotInstance() || !m_ghost)
		return;
	JointState jointState;
	// Only the measured joint positions are filled; every other RobotState argument is left empty
	// or zero.
	jointState.position.measured = m_trajectory[static_cast<size_t>(position)];
	m_ghost->setRobotState(RobotState(m_stream->robotInstance(), jointState, std::nullopt, 0, 0));
	m_shownSample = position;
	if (m_view)
		m_view->requestUpdate();
}

void JointTrajectoryVisualizationSubcontroller::onAnimateChanged(bool animate)
{
	// Kept so that updateTrajectory knows whether to start a thread for new samples.
	m_animate = animate;
	if (animate)
		startAnimation();
	else
		stopAnimation();
}

void JointTrajectoryVisualizationSubcontroller::startAnimation()
{
	if (m_trajectory.empty() || m_animationThread)
		return;
	// Rewinds the slider, which shows sample 0 before the thread begins at index 0.
	m_sliderPosition->setValue(0);
	m_animationThread = std::make_unique<Threading::StoppableThread>([this] { animate(); });
}

void JointTrajectoryVisualizationSubcontroller::stopAnimation()
{
	// Destroying the thread requests its stop and waits for it.
	std::unique_ptr<Threading::StoppableThread> thread = std::move(m_animationThread);
	thread.reset();
	// Steps the thread queued and the GUI thread has not shown yet would move the
	// ghost on after the stop.
	std::lock_guard<std::mutex> lock(m_pendingStepsMutex);
	m_pendingSteps.clear();
}

void JointTrajectoryVisualizationSubcontroller::animate()
{
	// Runs on the animation thread: touches no widget, reads only the atomics,
	// and hands every step to the GUI thread bound to this panel.
	do
	{
		if (Threading::StoppableThread::isStopRequested())
			return;
		// The bound is reloaded on each step, so a trajectory swapped in mid-pass changes where
		// the pass ends.
		for (int i = 0; i <= m_highestIndex.load() && !Threading::StoppableThread::isStopRequested(); ++i)
		{
			postStep(i);
			// Example: speed 60 gives a 40 ms pause, so 50 samples take 2 s per pass.
			const int pause = animationPeriodMs - m_speed.load();
			if (pause > 0)
				Threading::StoppableThread::sleepFor(std::chrono::milliseconds(pause));
		}
	} while (m_loop.load());
	// With Loop unchecked, a pass that ran to its end posts passEnded; a thread that was stopped
	// posts nothing more.
	if (!Threading::StoppableThread::isStopRequested())
		postStep(passEnded);
}

void JointTrajectoryVisualizationSubcontroller::postStep(int step)
{
	// Animation thread.
	{
		std::lock_guard<std::mutex> lock(m_pendingStepsMutex);
		m_pendingSteps.push_back(step);
	}
	// One hand-over is posted per step, but each call drains the whole queue, so later calls may
	// find it empty and return at once.
	m_handOver.post([this] { showPendingSteps(); });
}

void JointTrajectoryVisualizationSubcontroller::showPendingSteps()
{
	// GUI thread. One step at a time, without the lock while the widgets change:
	// unchecking "Animate" stops the animation, which clears the rest.
	while (true)
	{
		int step = 0;
		{
			std::lock_guard<std::mutex> lock(m_pendingStepsMutex);
			if (m_pendingSteps.empty())
				return;
			step = m_pendingSteps.front();
			m_pendingSteps.pop_front();
		}
		if (step == passEnded)
			m_checkBoxAnimate->setChecked(false);
		else
			m_sliderPosition->setValue(step);
	}
}

}  // namespace Robotics
}  // namespace Kestrova
