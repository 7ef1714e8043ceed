#pragma once

#include <memory>

#include "Host/Gui/AlgorithmController.h"
#include "Host/Signals/SignalReceiver.h"
#include "Host/Threading/MainThreadHandOver.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace Kestrova {

class DisplayWidgetMulti;
class ExpandableGroupBox;
class ImageView3D;
class Progress;
class StreamData;

namespace Robotics {

class ManageRobotStreamAlgorithm;
class RobotCollisionSubcontroller;
class RobotGoalSubcontroller;
class RobotMotionSubcontroller;
class RobotStateStream;
class RobotTransformsSubcontroller;
class RobotVisualizationSubcontroller;

/// The working panel of one robot stream: the live robot and the goal robot in
/// the 3D view with their check boxes ("Options"), the visualisation settings,
/// the goal and the motion control, the collision preset, the placement and
/// tool transforms, and the robot type's own control widget. The algorithm's
/// switches decide which of these exist; a State stream never has the goal,
/// control or collision parts. When the stream fails to open or start (a robot
/// that does not answer), a red line above the boxes says why.
///
/// Threads: built and used on the GUI thread. onStreamData runs on whichever
/// thread publishes the stream's data; it touches only the process-wide redraw
/// throttle (atomic) and the display's thread-safe redraw. The motion signals
/// and the stream's step failures come from other threads; their handlers hand
/// their work to the GUI thread through m_handOver. The destructor first closes
/// it, then ends the panel's connections (stream, sub-panel signals).
class ManageRobotStreamController : public AlgorithmController, public SignalReceiver
{
	Q_OBJECT

public:
	explicit ManageRobotStreamController(ManageRobotStreamAlgorithm* algorithm);
	~ManageRobotStreamController() override;

	void init() override;
	/// The controller's own parameters, then the goal panel's from the sub-block "GoalSubcontroller".
	void configure(const Properties* properties) override;
	void configuration(Properties* properties) const override;

	/// Shows or hides the live robot and its box.
	void onShowCurrentStateToggled(bool checked) const;
	/// Shows or hides the goal robot and its box.
	void onShowGoalStateToggled(bool checked) const;
	/// Redraws the display at most once per 10 ms over all panels of the process. Any thread.
	void onStreamData(const std::shared_ptr<const StreamData>& data);
	/// The line above the boxes that says why the stream is not running; hidden while nothing failed.
	QLabel* failureLabel() const { return m_failureLabel; }

private:
	/// The parts of the panel, top to bottom, as the algorithm's switches ask for them.
	void addFailureLine(RobotStateStream* stream, QVBoxLayout* layout);
	/// The box of the "Show ..." check boxes; left out of the layout, hidden, unless asked for.
	QGroupBox* addOptionsBox(QVBoxLayout* layout);
	void addVisualization(
		RobotStateStream* stream, ImageView3D* view, Progress* progress, QGroupBox* optionsBox, QVBoxLayout* layout);
	/// Made before the motion panel, which uses it; its box is laid out below the goal and control boxes.
	void createCollisionPanel(RobotStateStream* stream);
	void addGoalAndControl(
		RobotStateStream* stream, ImageView3D* view, Progress* progress, QGroupBox* optionsBox, QVBoxLayout* layout);
	void addTransforms(RobotStateStream* stream, QVBoxLayout* layout);
	/// The robot type's own widget, if it has one and the algorithm shows it.
	void addCustomControls(RobotStateStream* stream, ImageView3D* view, QVBoxLayout* layout);
	void redrawDisplay() const;

	ManageRobotStreamAlgorithm* m_algorithm = nullptr;
	RobotVisualizationSubcontroller* m_visualizationPanel = nullptr;
	RobotGoalSubcontroller* m_goalPanel = nullptr;
	RobotMotionSubcontroller* m_motionPanel = nullptr;
	RobotTransformsSubcontroller* m_transformsPanel = nullptr;
	RobotCollisionSubcontroller* m_collisionPanel = nullptr;
	QWidget* m_customControlWidget = nullptr;
	QGroupBox* m_visualizationBox = nullptr;
	QGroupBox* m_goalBox = nullptr;
	QGroupBox* m_controlBox = nullptr;
	QGroupBox* m_collisionBox = nullptr;
	ExpandableGroupBox* m_transformsBox = nullptr;
	QCheckBox* m_currentStateCheckBox = nullptr;
	QCheckBox* m_goalStateCheckBox = nullptr;
	QLabel* m_failureLabel = nullptr;
	DisplayWidgetMulti* m_display = nullptr;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
