#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <Eigen/Core>

#include "Host/Signals/SignalReceiver.h"
#include "Source/Runtime/RobotState.h"

namespace Kestrova {

class GlMesh;
class GlVolumeView;
class Mesh;
class Progress;

namespace GL {
struct ViewState;
}

namespace Robotics {

class RobotInstance;

/// Draws one robot in a 3D view: one GL mesh per mesh visual of the robot's
/// links and one per object attached to its flange, all loaded once at
/// construction, then placed at their links' world poses for each state given.
///
/// Usage: construct, setOutputView(view), draw(false), show(); then
/// setRobotState for every new state; hide() before changing the view.
/// A change of the instance's world_T_base or flange-to-effector override
/// redraws the current state at once.
///
/// Threads: the constructor blocks its thread (normally the GUI thread) while
/// the link meshes load on eight pool threads; progress steps are posted to the
/// main thread. show, hide, render, adjustMeshes and setOutputView touch the view
/// and the GL meshes: GUI thread only. setRobotState and draw may also run on a
/// stream's producer thread, and the instance's signals call draw(true) on the
/// thread that changed the instance: m_drawMutex serialises them (it guards the
/// shown and last drawn states and the mesh matrices' updates). The posed meshes'
/// matrices are read by the view while drawing; Mesh guards its own matrix.
class RobotVisualization : public SignalReceiver
{
public:
	/// The meshes of one visual: what the GL mesh draws and is posed on every
	/// draw, an untouched copy to rebuild it from (empty for attached objects),
	/// and the GL mesh. Members are destroyed in reverse order, so the GL mesh
	/// goes before the meshes it may point at.
	struct JointMeshes
	{
		std::shared_ptr<Mesh> posedMesh;
		std::shared_ptr<Mesh> unposedMesh;
		std::shared_ptr<GlMesh> glMesh;
	};

	/// Millimetres by which a robot drawn over another one (a goal robot, a
	/// trajectory sample) is drawn nearer to the camera (GlMesh::setDepthBias):
	/// where the two coincide, up to what inverse kinematics leaves between two
	/// solutions of one pose, the robot drawn over wins instead of the two
	/// fighting in stripes.
	static constexpr double overlayDepthBias = 0.5;

	/// Loads every link mesh (in parallel) and every attached-object mesh and
	/// connects to the instance's signals; draws and shows nothing.
	RobotVisualization(const RobotState& state, Progress* progress);
	/// The same on the instance's neutral state (every joint in the middle of its range).
	RobotVisualization(const std::shared_ptr<const RobotInstance>& instance, Progress* progress);
	RobotVisualization(const RobotVisualization&) = delete;
	RobotVisualization& operator=(const RobotVisualization&) = delete;
	~RobotVisualization() override;

	/// The view show() adds to; not owned. Moves nothing: call hide() first.
	void setOutputView(GlVolumeView* view);
	/// Adds every GL mesh to the output view (nothing without one).
	void show();
	/// Removes them from the output view (nothing without one).
	void hide();

	/// Places the meshes for the shown state. Skipped when the measured joint
	/// positions equal those of the last draw exactly, unless forced.
	void draw(bool force);
	void setRobotState(const RobotState& state);
	void setRobotState(RobotState&& state);
	/// draw(false), then draws every GL mesh into the current frame.
	void render(const GL::ViewState& viewState);

	/// Rebuilds every link mesh from its unposed copy, keeping its pose, and lets
	/// the caller restyle its GL mesh; hides and shows again around it.
	void adjustMeshes(const std::function<void(const std::string& linkName, GlMesh& glMesh)>& adjust);
	void adjustMeshes(const std::function<void(GlMesh& glMesh)>& adjust);

	/// The posed mesh of every link visual (attached objects not included).
	std::vector<std::shared_ptr<const Mesh>> meshes() const;

private:
	void loadLinkMeshes();
	void loadAttachedObjectMeshes();
	void drawLocked(bool force);
	template <typename Function>
	void forEachGlMesh(Function function);

	GlVolumeView* m_outputView = nullptr;
	std::unordered_map<std::string, std::vector<JointMeshes>> m_linkMeshes;
	std::vector<JointMeshes> m_attachedObjectMeshes;
	RobotState m_shownState;
	std::optional<RobotState> m_lastDrawnState;
	std::shared_ptr<const RobotInstance> m_instance;
	Progress* m_progress = nullptr;
	/// Pose of each loaded mesh in its link (the visual's origin), parallel to m_linkMeshes.
	std::unordered_map<std::string, std::vector<Eigen::Matrix4d>> m_visualOrigins;
	mutable std::mutex m_drawMutex;
};

}  // namespace Robotics
}  // namespace Kestrova
