#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <QString>
#include <QWidget>

#include "Host/Config/Configurable.h"
#include "Host/Core/Expected.h"
#include "Host/Signals/Signal.h"
#include "Host/Signals/SignalConnection.h"
#include "Host/Signals/SignalReceiver.h"
#include "Host/Threading/MainThreadHandOver.h"
#include "Source/Common/ErrorFrontEnd.h"
#include "Source/Common/ReferenceFrame.h"
#include "Source/ControlPanels/DisplacementGoalSubcontroller.h"

namespace Kestrova {

class ImageView3D;
class Progress;
class Properties;

namespace Robotics {

class GoalStateVisualization;
class RobotInstance;
class RobotState;
class RobotStateStream;
class Ui_RobotGoalSubcontroller;

/// A joint vector in model units: radians for revolute, millimetres for prismatic joints.
using JointPosition = Eigen::VectorXd;

/// The goal panel of one robot stream. The user composes the goal of the next
/// motion on five tabs ("Cartesian Position", "Joint Position", "Group State",
/// "Displacement", "Hold") and sees it as a ghost robot in the 3D view, whose
/// manipulator can be dragged. The panel works on a goal robot of its own: an
/// instance of the stream's model that follows the stream instance's placement
/// and flange-to-effector override, and whose goal state is the goal.
///
/// "Current" is the stream's robot as last published, "Goal" the goal robot in
/// its goal state. Poses are millimetres, a_T_b the pose of frame b in frame a.
///
/// Threads: built, configured and destroyed on the GUI thread; the Qt slots,
/// the embedded pages' signals and the manipulator run there too. Inverse-
/// kinematics results arrive on the goal instance's solver thread; motion start
/// and end and, during a motion, every published state arrive on the stream's
/// motion or producing thread. Those only store the goal (under m_goalMutex,
/// which guards m_goalState alone and is never held while other code runs) and
/// hand widget and visualization work to the GUI thread. Those tasks, the solver
/// callbacks and the motion callbacks reach the panel only through m_handOver,
/// which the destructor closes first (waiting for a callback in flight), so none
/// of them runs on a destroyed panel. m_streamConnectionMutex guards the
/// connection to the stream's output during a motion.
class RobotGoalSubcontroller : public QWidget, public SignalReceiver, public Configurable
{
	Q_OBJECT

public:
	/// The two robots a query can be about.
	enum class Source : int
	{
		/// The stream's robot, as last published.
		Current = 0,
		/// The goal robot in its goal state.
		Goal = 1
	};

	/// What "Go!" is asked to do; told apart by dynamic_cast.
	struct Goal
	{
		virtual ~Goal() = default;
	};

	/// Keep the robot where it is.
	struct HoldPositionGoal : Goal
	{
		/// Seconds; empty: hold until the motion is stopped.
		std::optional<double> duration;
	};

	/// Move to the goal state.
	struct MotionGoal : Goal
	{
		/// One entry per model joint, model order and units.
		Eigen::VectorXd jointPositions;
		/// World pose (mm) of the active group's endpoint whose name sorts first;
		/// for the model's effector link the effector as the instance places it
		/// (the override in place of the model's own flange-to-effector transform).
		Eigen::Isometry3d world_T_endpoint = Eigen::Isometry3d::Identity();
		/// The name of that endpoint, so that a caller can tell whether the pose is the effector's.
		std::string endpoint;
	};

	/// The stream must have its robot instance and model; it outlives the panel.
	/// The ghost robot is drawn in view; progress receives its mesh loading.
	RobotGoalSubcontroller(RobotStateStream* stream, ImageView3D* view, QWidget* parent, Progress* progress);
	~RobotGoalSubcontroller() override;

	/// Shows the ghost robot, then the panel.
	void showAll();
	/// Hides the ghost robot, then the panel.
	void hideAll();
	/// Enables or disables the panel and the manipulator; any thread (the work is
	/// posted to the GUI thread).
	void setEditable(bool editable);
	/// Owned by the panel, never null.
	GoalStateVisualization* goalStateVisualization() const;
	/// The goal robot (the visualization's instance), for listeners of its signals.
	std::shared_ptr<RobotInstance> goalInstance() const { return m_goalInstance; }

	/// The six manipulator sizes ("axis", "transOffset", "transAxialOffset",
	/// "rotOffset", "radius", "radiusDelta"); missing keys take their built-in defaults.
	void configure(const Properties* properties) override;
	void configuration(Properties* properties) const override;

	/// Handlers of the stream's motion start and end (any thread).
	void onMotionStarted();
	void onMotionFinished();

	/// A HoldPositionGoal on the "Hold" tab, else currentMotionGoal(). GUI thread.
	std::unique_ptr<Goal> currentGoal() const;
	/// The goal state's joints and endpoint pose; null, with an error logged,
	/// when they cannot be formed. GUI thread.
	std::unique_ptr<MotionGoal> currentMotionGoal() const;

	std::optional<RobotState> lastSrcState(Source source) const;
	/// World pose of a reference frame of the robot; without a frame the one
	/// chosen in the panel. Empty when the pose cannot be computed.
	std::optional<Eigen::Isometry3d> world_T_srcRef(Source source, std::optional<ReferenceFrame> frame) const;
	std::optional<Eigen::Isometry3d> world_T_srcLink(Source source, const std::string& link) const;
	/// The endpoint the Cartesian editing is about: the chosen one, else the
	/// active group's first.
	std::string currentEndpoint() const;
	std::optional<Eigen::Isometry3d> world_T_srcTCP(Source source) const;
	std::optional<Eigen::Isometry3d> world_T_srcEndpoint(Source source) const;
	/// Pose of endpointSource's endpoint in refSource's reference frame.
	std::optional<Eigen::Isometry3d> srcRef_T_srcEndpoint(
		Source refSource, Source endpointSource, std::optional<ReferenceFrame> frame) const;
	/// The goal's joints; empty without a goal state.
	Eigen::VectorXd goalJointPos() const;

	/// Replaces the goal and nothing else.
	void setGoalSilent(std::unique_ptr<RobotState> state);
	/// Replaces the goal, shows it and refreshes the pages; null does nothing.
	void onNewGoalState(std::unique_ptr<RobotState> state);
	/// Posts a refresh of the Cartesian page, the trajectory section and, when
	/// asked, the joint page to the GUI thread.
	void updateInGUIThread(bool updateJointPanel);
	void onNewCurrentState();
	void onReferenceFrameChanged(ReferenceFrame frame);

	void onNewJointGoal(Eigen::VectorXd q);
	void onNewCartesianGoal(const Eigen::Isometry3d& world_T_endpoint);
	/// ref_T_endpoint is given in a frame of the current robot: the given one,
	/// else the one chosen in the panel. Asks for inverse kinematics.
	void onNewRefCartesianGoal(const Eigen::Isometry3d& ref_T_endpoint, std::optional<ReferenceFrame> frame);
	void onIKResult(Utils::Expected<Eigen::VectorXd, ErrorFrontEnd> result);
	void onDisplacementChanged(DisplacementGoalSubcontroller::Displacement d);
	/// The current robot state becomes the goal.
	void setGoalToCurrent();

	/// Emitted when the goal display changed (new goal drawn, axes realigned).
	Signal<> goalChanged;
	/// Emitted with every joint goal received.
	Signal<JointPosition> newJointGoal;
	/// Emitted with the endpoint's world pose of every Cartesian goal received.
	Signal<Eigen::Isometry3d> newCartesianGoal;

private Q_SLOTS:
	void onGroupSelected(const QString& name);
	void onEndpointSelected(const QString& name);

private:
	/// The steps of construction. Without a goal robot, or without an endpoint to
	/// show, the panel is left disabled instead (disableWithoutGoal).
	void disableWithoutGoal(ImageView3D* view, Progress* progress);
	/// The goal robot follows the stream instance's placement and effector override.
	void createGoalInstance(const std::shared_ptr<RobotInstance>& streamInstance);
	/// Refreshes the panel when the goal robot is moved or its effector changes.
	void followGoalInstance();
	/// False when the active group has no endpoint to show; the panel is then disabled.
	bool createVisualization(ImageView3D* view, Progress* progress);
	void connectManipulator();
	void connectPages(ImageView3D* view);
	void setUpChoosers();
	/// The stream's motion start and end reach the panel while it exists.
	void relayMotionStatus();

	/// The goal instance's endpoint names of the active group, in group order.
	std::vector<std::string> activeGroupEndpoints() const;
	void fillFrameChooser();

	std::shared_ptr<RobotInstance> m_goalInstance;
	std::unique_ptr<RobotState> m_goalState;
	RobotStateStream* m_stream;
	std::unique_ptr<Ui_RobotGoalSubcontroller> m_ui;
	std::unique_ptr<GoalStateVisualization> m_visualization;
	mutable std::mutex m_goalMutex;
	/// The couplings of the goal instance to the stream instance, ended on destruction.
	std::shared_ptr<SignalConnection> m_worldTBaseCoupling;
	std::shared_ptr<SignalConnection> m_overrideCoupling;
	std::mutex m_streamConnectionMutex;
	/// The panel's connection to the stream's output during a motion.
	std::shared_ptr<SignalConnection> m_streamConnection;
	/// Whether a refresh for a new current state is queued and not yet run.
	std::atomic<bool> m_currentRefreshQueued{false};
	/// A drag of the manipulator asks for a pose at every mouse move: while one
	/// lasts, a pose out of reach is reported once. Set on the GUI thread, read
	/// by the solver's callbacks.
	std::atomic<bool> m_dragging{false};
	std::atomic<bool> m_unreachableReported{false};
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
