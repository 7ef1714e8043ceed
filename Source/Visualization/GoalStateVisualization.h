#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Core/Flags.h"
#include "Host/Render/GlCoordinateSystem.h"
#include "Host/Render/GlPointBasedAnnotation.h"
#include "Host/Render/Interactive.h"
#include "Host/Signals/Signal.h"
#include "Host/Signals/SignalReceiver.h"
#include "Host/Threading/MainThreadHandOver.h"
#include "Source/Common/EndpointNames.h"
#include "Source/Runtime/RobotState.h"

namespace Kestrova {

class ImageView3D;
class Progress;

namespace Robotics {

class RobotGUIProperties;
class RobotInstance;
class RobotMatrixTransformer;
class RobotVisualization;

/// The goal a robot is to be moved to, shown in a 3D view: a semi-transparent
/// ghost robot at the goal state (the active group's links orange and solid, the
/// others faint), the goal manipulator at the pose of one endpoint (a link of the
/// active group, or TCP_KESTROVA for the tool centre point), a coordinate-system
/// marker for the frame the goal is expressed in, and a cross at the goal's TCP.
/// It owns the goal state; its owner (the goal panel) answers manipulatorMoved
/// with a new goal state (setGoalState).
///
/// Threads: construction, init, show, hide (also by flags), setEndpoint,
/// setFramePos, setAxisAlignment, setEditable and the destructor run on the GUI
/// thread. setGoalState (with drawAtState and goalStateChanged) may also run on
/// the instance's solver thread: the ghost serialises its own drawing, the
/// manipulator's pose takes its own lock, and the TCP point is moved by a task
/// handed to the GUI thread through m_handOver, which the destructor closes, so a
/// task queued for a destroyed visualization does nothing. m_mutex guards the
/// goal state and the endpoint; it is never held while a signal is emitted.
/// Signals run their slots on the emitting thread.
class GoalStateVisualization : public SignalReceiver
{
public:
	enum class ComponentsFlag : int
	{
		Robot = 0x01,
		InPlane = 0x02,
		Translation = 0x04,
		Rotation = 0x08,
		CoordinateSystem = 0x10,
		TcpPoint = 0x20,
	};
	using Components = Flags<ComponentsFlag>;

	/// Loads the ghost of the instance (progress may be null). Without an instance
	/// only the manipulator exists. Throws std::out_of_range when the instance's
	/// active group has no endpoint.
	GoalStateVisualization(const std::shared_ptr<const RobotInstance>& instance, Progress* progress);
	GoalStateVisualization(const GoalStateVisualization&) = delete;
	GoalStateVisualization& operator=(const GoalStateVisualization&) = delete;
	~GoalStateVisualization() override;

	/// Binds to the view: the manipulator, then the ghost, marker and point; ends
	/// shown (the active-group refresh shows it) whatever the flag.
	void init(ImageView3D* view, bool show);
	std::shared_ptr<const RobotInstance> robotInstance() const { return m_instance; }

	/// Replaces the goal, redraws the ghost, moves the manipulator and emits
	/// goalStateChanged(true). Any thread (see the class comment).
	void setGoalState(const RobotState& state);
	std::optional<RobotState> currentGoalState() const;
	/// Poses the ghost at the state and, with moveManipulator, the manipulator at
	/// the endpoint's pose in the goal state; the TCP point follows on the GUI thread.
	void drawAtState(const RobotState& state, bool moveManipulator);

	/// The goal state's TCP in the world: world flange pose times flange_T_effector.
	std::optional<Eigen::Isometry3d> world_T_TCP_current() const;
	/// The goal state's pose of the endpoint (the TCP for TCP_KESTROVA).
	std::optional<Eigen::Isometry3d> world_T_goal_current() const;

	void setEndpoint(const std::string& endpoint);
	std::string endpoint() const;
	/// Moves the marker (keeping its visibility) and aligns the manipulator's axes with it.
	void setFramePos(const Eigen::Isometry3d& world_T_frame);
	/// Aligns the arrows and rings with the rotation's axes (empty: the goal's own).
	void setAxisAlignment(const std::optional<Eigen::Matrix3d>& rotation);
	void setGuiProperties(const std::shared_ptr<const RobotGUIProperties>& properties);
	/// Shows (true) or hides (false) the manipulator's handles only.
	void setEditable(bool editable);

	/// Everything; false, with nothing changed, when the manipulator refuses (not
	/// yet bound to a view).
	bool show();
	bool hide();
	/// The parts named by the flags; always true. The visible flag is kept.
	bool show(Components components);
	bool hide(Components components);
	bool isVisible() const { return m_visible; }

	/// The parts, for owners and tests; null when absent (no instance).
	RobotMatrixTransformer& manipulator() { return *m_manipulator; }
	RobotVisualization* ghost() { return m_ghost.get(); }
	Interactive<GlCoordinateSystem, Manipulator>* coordinateSystem() { return m_coordinateSystem.get(); }
	Interactive<GlPoint, Manipulator>* tcpPoint() { return m_tcpPoint.get(); }

	SignalImpl<false, bool> goalStateChanged;
	SignalImpl<false> axisAlignmentChanged;
	SignalImpl<false, Eigen::Isometry3d> manipulatorMoved;
	/// A drag of the manipulator ended (the mouse button was released).
	SignalImpl<false> manipulatorReleased;

private:
	void onActiveGroupChanged();
	void setComponentsVisible(Components components, bool visible);
	std::optional<Eigen::Isometry3d> tcpOf(const RobotState& state) const;
	std::optional<Eigen::Isometry3d> goalOf(const RobotState& state, const std::string& endpoint) const;
	void moveManipulatorToGoal();

	// Declared so that destruction runs manipulator, point, marker, goal state,
	// then the instance and last the ghost.
	std::unique_ptr<RobotVisualization> m_ghost;
	std::shared_ptr<const RobotInstance> m_instance;
	std::atomic<bool> m_visible{true};
	mutable std::mutex m_mutex;
	std::string m_endpoint;
	std::optional<RobotState> m_goalState;
	std::unique_ptr<Interactive<GlCoordinateSystem, Manipulator>> m_coordinateSystem;
	std::unique_ptr<Interactive<GlPoint, Manipulator>> m_tcpPoint;
	std::unique_ptr<RobotMatrixTransformer> m_manipulator;
	std::atomic<ImageView3D*> m_view{nullptr};
	bool m_markerAdded = false;
	bool m_pointAdded = false;
	/// Carries the TCP-point moves to the GUI thread.
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
