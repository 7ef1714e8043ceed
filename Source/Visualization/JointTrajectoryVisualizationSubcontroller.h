#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <Eigen/Core>
#include <QWidget>

#include "Host/Threading/MainThreadHandOver.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace Kestrova {

class ImageView3D;
class TrackingSequence;

namespace Threading {
class StoppableThread;
}

namespace Robotics {

class RobotStateStream;
class RobotVisualization;

/// Shows a robot's joint trajectory (the joint vectors that a
/// JointTrajectoryDataComponent attaches to a tracking sequence, one per sample)
/// as a half-transparent ghost robot: "Position" picks the sample, "Animate"
/// steps through the samples on a worker thread, one every (100 - "Speed")
/// milliseconds, once or over and over ("Loop").
///
/// Use: construct, init(stream, view) once, then setTrajectory.
///
/// Threads: the GUI thread owns the widgets, the trajectory and the ghost. The
/// animation thread reads only the atomics (loop flag, speed, highest sample
/// index) and its own stop request. It hands each step, and the end of a pass
/// (which unchecks "Animate"), to the GUI thread through m_pendingSteps, guarded
/// by m_pendingStepsMutex, and hands their showing to the GUI thread through
/// m_handOver, which the destructor closes first; the GUI thread holds the lock
/// only to take one step, never while it calls Qt. stopAnimation and the
/// destructor (GUI thread) wait for the animation thread, which never waits for
/// the GUI thread, and drop the steps not shown yet.
class JointTrajectoryVisualizationSubcontroller : public QWidget
{
	Q_OBJECT

public:
	explicit JointTrajectoryVisualizationSubcontroller(QWidget* parent = nullptr);
	/// Stops the animation (request and wait) before anything else goes.
	~JointTrajectoryVisualizationSubcontroller() override;

	/// Binds the panel to the stream and the view and builds the ghost (hidden).
	void init(RobotStateStream* stream, ImageView3D* view);
	/// The joint trajectory the sequence carries; null, or a sequence without
	/// joint positions, clears it (the latter with a warning).
	void setTrajectory(const std::shared_ptr<TrackingSequence>& sequence);
	void updateTrajectory(const std::vector<Eigen::VectorXd>& positions);
	bool hasTrajectory() const { return !m_trajectory.empty(); }

	void startAnimation();
	void stopAnimation();
	bool isAnimating() const { return m_animationThread != nullptr; }

	/// The form's controls and the ghost, for owners and tests.
	QCheckBox* animateCheckBox() const { return m_checkBoxAnimate; }
	QCheckBox* loopCheckBox() const { return m_checkBoxLoop; }
	QSlider* speedSlider() const { return m_sliderSpeed; }
	QSlider* positionSlider() const { return m_sliderPosition; }
	RobotVisualization* ghost() const { return m_ghost.get(); }
	/// The sample the ghost shows now; -1 before any.
	int shownSample() const { return m_shownSample; }

private Q_SLOTS:
	void onPositionChanged(int position);
	void onAnimateChanged(bool animate);

private:
	/// GUI thread: shows the queued steps in order.
	void showPendingSteps();
	void buildForm();
	void animate();
	/// Animation thread: queues a sample index, or passEnded, for the GUI thread.
	void postStep(int step);

	ImageView3D* m_view = nullptr;
	RobotStateStream* m_stream = nullptr;
	QVBoxLayout* m_verticalLayout = nullptr;
	QGridLayout* m_gridLayout2 = nullptr;
	QCheckBox* m_checkBoxAnimate = nullptr;
	QCheckBox* m_checkBoxLoop = nullptr;
	QGridLayout* m_gridLayout = nullptr;
	QLabel* m_label3 = nullptr;
	QSlider* m_sliderSpeed = nullptr;
	QLabel* m_label4 = nullptr;
	QSlider* m_sliderPosition = nullptr;
	std::shared_ptr<RobotVisualization> m_ghost;
	std::unique_ptr<Threading::StoppableThread> m_animationThread;
	std::vector<Eigen::VectorXd> m_trajectory;
	bool m_animate = true;
	std::atomic<bool> m_loop{true};
	std::atomic<int> m_speed{1};
	std::atomic<int> m_highestIndex{-1};
	std::mutex m_pendingStepsMutex;
	std::deque<int> m_pendingSteps;  // guarded by m_pendingStepsMutex
	int m_shownSample = -1;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
