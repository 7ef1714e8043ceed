/*
 * Poses a robot's link meshes and attached-object meshes in a 3D view from successive robot
 * states. Construction loads every mesh visual of every link in parallel on a thread pool, burning
 * each scale in once and keeping an unposed copy. It then loads the attached-object meshes in the
 * instance's order. drawLocked, reached through draw, setRobotState and render under m_drawMutex,
 * writes each link's world pose (world_T_base × base_T_link × visual origin) into the posed mesh
 * that the GL mesh draws. show and hide only add or remove GL meshes, so setOutputView must come
 * before show.
 */
#include "Source/Visualization/RobotVisualization.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <sstream>

#include "Host/Algorithms/Progress.h"
#include "Host/Core/Log.h"
#include "Host/Geometry/Mesh.h"
#include "Host/Geometry/MeshProcessing.h"
#include "Host/Render/ContextManager.h"
#include "Host/Render/GlMesh.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Threading/RunOnMainThread.h"
#include "Host/Threading/ThreadPool.h"
#include "Source/Model/RobotDescription.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Visualization/RobotMeshProvider.h"

namespace Kestrova {
namespace Robotics {

namespace {

const std::string logCategory = "RobotVisualization";
constexpr int loaderThreads = 8;

/// Exact comparison, as a redraw is skipped only for bit-identical joints; a
/// NaN never equals anything, so a state holding one is posed every time.
bool sameJointPositions(const RobotState& a, const RobotState& b)
{
	const Eigen::VectorXd& x = a.jointState.position.measured;
	const Eigen::VectorXd& y = b.jointState.position.measured;
	if (x.size() != y.size())
		return false;
	for (Eigen::Index i = 0; i < x.size(); ++i)
		if (!(x[i] == y[i]))
			return false;
	return true;
}

/// A scale that would flatten a mesh or blow it up is refused with a message
/// instead of drawing a broken link. A negative factor is a mirror, which a
/// description uses for the left and right of a symmetric part: the mesh's
/// transform keeps its faces facing outwards.
bool validScale(const Eigen::Vector3d& scale)
{
	for (int i = 0; i < 3; ++i)
		if (!std::isfinite(scale[i]) || scale[i] == 0.0)
			return false;
	return true;
}

std::string scaleText(const Eigen::Vector3d& scale)
{
	std::ostringstream text;
	text << "(" << scale.x() << ", " << scale.y() << ", " << scale.z() << ")";
	return text.str();
}

std::unique_ptr<Mesh> loadMesh(const std::string& reference)
{
	// A malformed reference (e.g. a bad data-file index) ends up as "no mesh"
	// rather than ending a loader task silently or leaving the constructor.
	try
	{
		return RobotMeshProvider::get().getMesh(reference, true);
	}
	catch (const std::exception&)
	{
		return nullptr;
	}
}

}  // namespace

RobotVisualization::RobotVisualization(const RobotState& state, Progress* progress)
	: m_shownState(state)
	, m_instance(state.instance)
	, m_progress(progress)
{
	// Link meshes are attempted even without an instance; loadLinkMeshes then logs and returns,
	// leaving the maps empty, so every later draw logs and does nothing.
	loadLinkMeshes();
	if (!m_instance)
		return;
	// Attached objects are read from the instance, so they are loaded only when one exists.
	loadAttachedObjectMeshes();
	// Listening changes nothing of the instance, which this object only reads;
	// the values the signals carry are read from the instance while drawing.
	auto& observed = const_cast<RobotInstance&>(*m_instance);
	observed.world_T_baseChanged.connect(this, [this](const Eigen::Isometry3d&) { draw(true); });
	observed.flange_T_effectorChanged.connect(this, [this](const std::optional<Eigen::Isometry3d>&) { draw(true); });
}

RobotVisualization::RobotVisualization(const std::shared_ptr<const RobotInstance>& instance, Progress* progress)
	: RobotVisualization(RobotState(instance), progress)
{}

RobotVisualization::~RobotVisualization()
{
	// Disconnecting first stops the instance's signals from calling draw on an object that is
	// being destroyed.
	disconnectAll();
	// Leaves the view holding no pointers to the GL meshes about to be destroyed; with no output
	// view it does nothing.
	hide();
}

void RobotVisualization::loadLinkMeshes()
{
	if (!m_instance || !m_instance->model())
	{
		Log::log(Log::Error, logCategory, "No model provided, can't load robot meshes");
		return;
	}
	const std::shared_ptr<const RobotDescription> description = m_instance->model()->description();
	if (!description)
	{
		Log::log(Log::Error, logCategory, "No model provided, can't load robot meshes");
		return;
	}

	// Without a progress object there is no task, and the loaders skip both the cancel check and
	// the step posts.
	std::shared_ptr<Progress::Task> task;
	if (m_progress)
		task = std::make_shared<Progress::Task>(m_progress, static_cast<int>(description->links.size()), "Loading robot meshes");
	// Guards the two maps the loaders fill; it is declared outside the pool's scope, so it
	// outlives the pool and every task.
	std::mutex loadingMutex;
	{
		// One task per link, so a link's stored visuals keep their description order, minus the
		// skipped ones.
		Threading::ThreadPool pool(loaderThreads);
		for (const RobotLinkDescription& link : description->links)
		{
			// The description outlives the pool (held above); the link is read only.
			(void)pool.enqueue([this, &link, &loadingMutex, task] {
				// Each task creates a context before loading, held in a local for the rest of the
				// task.
				auto context = GL::ContextManager::get().createContext();
				// Cancelation is checked once per link, before any of its visuals load; a canceled
				// link simply has no meshes.
				if (task && task->wasCanceled())
					return;
				for (const RobotLinkDescription::Visual& visual : link.visuals)
				{
					if (!visual.meshPath)
						continue;
					std::unique_ptr<Mesh> loaded = loadMesh(*visual.meshPath);
					if (!loaded)
					{
						Log::log(Log::Error, logCategory, "Could not load the mesh at path " + *visual.meshPath);
						continue;
					}
					if (visual.scale)
					{
						const Eigen::Vector3d& s = *visual.scale;
						// The homogeneous fourth entry is 1, so only the axes scale: a scale (2,
						// 2, -1) gives diag(2, 2, -1, 1), doubling x and y and mirroring z.
						Eigen::Matrix4d scale = Eigen::Vector4d(s.x(), s.y(), s.z(), 1.0).asDiagonal();
						// validScale is evaluated first, so burnInTransformation never sees a zero
						// or non-finite factor; a failure of either drops this visual only.
						if (!validScale(s) || !MeshProcessing::Misc::burnInTransformation(*loaded, scale))
						{
							Log::log(Log::Error, logCategory,
								"The visual scale " + scaleText(s) + " of link '" + link.name +
									"' is not a finite, non-zero factor per axis; the mesh at path " + *visual.meshPath +
									" is not drawn. Correct the scale in the robot description.");
							continue;
						}
					}
					JointMeshes meshes;
					meshes.posedMesh = std::shared_ptr<Mesh>(std::move(loaded));
					// The unposed copy is taken after the scale is burnt in, so a rebuild in
					// adjustMeshes keeps the scale.
					meshes.unposedMesh = std::make_shared<Mesh>(*meshes.posedMesh);
					// The GL mesh gets a raw pointer; posedMesh in the same JointMeshes keeps that
					// mesh alive.
					meshes.glMesh = std::make_shared<GlMesh>(meshes.posedMesh.get());
					meshes.glMesh->setFaceNormalsEnabled(true);
					if (visual.color)
					{
						// Only the first three colour channels are used, and the same colour is
						// given to all three material colours.
						const Eigen::Vector3f color = visual.color->head<3>().cast<float>();
						meshes.glMesh->setMaterialColors(color, color, color, 0.0f);
					}
					const Eigen::Matrix4d origin = visual.origin.value_or(Eigen::Matrix4d::Identity());

					// Only storing is locked, so loading and scaling run in parallel; both maps
					// are pushed under this one lock, so index i of a link's meshes and of its
					// origins belong to the same visual.
					std::lock_guard<std::mutex> lock(loadingMutex);
					m_linkMeshes[link.name].push_back(std::move(meshes));
					m_visualOrigins[link.name].push_back(origin);
					// One step per stored visual, posted to the main thread; if the constructor
					// runs there, the steps run after it returns.
					if (task)
						QtHelpers::runOnMainThread([task] { task->incrementStep(1); }, 0);
				}
			});
		}
		// Waits for the tasks before the pool, the mutex and the task handle leave scope.
		pool.waitUntilFinished(std::chrono::milliseconds(0));
	}
}

void RobotVisualization::loadAttachedObjectMeshes()
{
	// Clearing first makes a repeated call rebuild the list rather than append to it.
	m_attachedObjectMeshes.clear();
	for (const RobotInstance::AttachedObject& object : m_instance->attachedObjects())
	{
		JointMeshes meshes;
		std::unique_ptr<Mesh> loaded = loadMesh(object.meshPath);
		if (!loaded)
		{
			// The entry stays, empty, so that entry i remains attached object i.
			Log::log(Log::Error, "", "Mesh with path '" + object.meshPath + "' could not be found and won't be displayed.");
			m_attachedObjectMeshes.push_back(std::move(meshes));
			continue;
		}
		meshes.posedMesh = std::shared_ptr<Mesh>(std::move(loaded));
		// Attached objects keep no unposed copy, so adjustMeshes leaves them as they are.
		meshes.glMesh = std::make_shared<GlMesh>(meshes.posedMesh.get());
		meshes.glMesh->setFaceNormalsEnabled(true);
		m_attachedObjectMeshes.push_back(std::move(meshes));
	}
}

void RobotVisualization::setOutputView(GlVolumeView* view)
{
	m_outputView = view;
}

template <typename Function>
void RobotVisualization::forEachGlMesh(Function function)
{
	// Every stored link entry has a GL mesh; attached-object entries may be empty placeholders,
	// hence the check below.
	for (auto& [name, entries] : m_linkMeshes)
		for (JointMeshes& meshes : entries)
			function(*meshes.glMesh);
	for (JointMeshes& meshes : m_attachedObjectMeshes)
		if (meshes.glMesh)
			function(*meshes.glMesh);
}

void RobotVisualization::show()
{
	if (!m_outputView)
		return;
	forEachGlMesh([this](GlMesh& glMesh) { m_outputView->addObject(&glMesh); });
}

void RobotVisualization::hide()
{
	if (!m_outputView)
		return;
	forEachGlMesh([this](GlMesh& glMesh) { m_outputView->removeObject(&glMesh); });
}

void RobotVisualization::draw(bool force)
{
	// draw and the state setters take the same lock, so a draw from an instance signal on another
	// thread never interleaves with a state change.
	std::lock_guard<std::mutex> lock(m_drawMutex);
	drawLocked(force);
}

void RobotVisualization::drawLocked(bool force)
{
	// With nothing loaded there is nothing to pose; this logs on every call, including every
	// render.
	if (m_linkMeshes.empty())
	{
		Log::log(Log::Error, logCategory, "Can't draw robot, no meshes available");
		return;
	}
	// The state is recorded as drawn before the checks, even when it is then skipped or has no
	// cartesian state; on the first draw previous is empty, so the meshes are always posed.
	std::optional<RobotState> previous = std::move(m_lastDrawnState);
	m_lastDrawnState.emplace(m_shownState);
	// Example: two unforced draws with joints {0.1, 0.2} pose once; a base change with the same
	// joints needs force, which the instance signal handlers pass.
	if (previous && !force && sameJointPositions(m_shownState, *previous))
		return;

	const std::optional<RobotArmCartesianState> cs = m_shownState.cartesianState();
	// Nothing moves here; because the state is already recorded, a later unforced draw with the
	// same joints is skipped as well.
	if (!cs)
		return;
	// One read of the placement for the whole robot, so that all links move together.
	const Eigen::Isometry3d world_T_base = m_instance->world_T_base();
	// Links come from the description; a link with no stored meshes or no pose in the cartesian
	// state keeps its last placement.
	for (const RobotLinkDescription& link : m_instance->model()->description()->links)
	{
		auto entry = m_linkMeshes.find(link.name);
		if (entry == m_linkMeshes.end())
			continue;
		const std::optional<Eigen::Isometry3d> base_T_link = cs->base_T_namedLink(link.name);
		if (!base_T_link)
			continue;
		// Example: a base at world translation (1000, 0, 0) and a link at (0, 0, 300) in the base,
		// both unrotated, place the link at (1000, 0, 300); each visual is then offset by its
		// origin.
		const Eigen::Matrix4d world_T_link = (world_T_base * *base_T_link).matrix();
		const std::vector<Eigen::Matrix4d>& origins = m_visualOrigins[link.name];
		for (size_t i = 0; i < entry->second.size(); ++i)
			entry->second[i].posedMesh->setMatrixToWorld(world_T_link * origins[i]);
	}
	// Empty placeholders are skipped, and objects beyond the state's attached-object poses keep
	// their last placement.
	for (size_t i = 0; i < m_attachedObjectMeshes.size(); ++i)
		if (m_attachedObjectMeshes[i].posedMesh && i < cs->attachedObjectPoses.size())
			m_attachedObjectMeshes[i].posedMesh->setMatrixToWorld((world_T_base * cs->attachedObjectPoses[i]).matrix());
}

void RobotVisualization::setRobotState(const RobotState& state)
{
	std::lock_guard<std::mutex> lock(m_drawMutex);
	m_shownState = state;
	// The state change and its draw happen under one lock, so no concurrent draw can run between
	// them.
	drawLocked(false);
}

void RobotVisualization::setRobotState(RobotState&& state)
{
	std::lock_guard<std::mutex> lock(m_drawMutex);
	m_shownState = std::move(state);
	drawLocked(false);
}

void RobotVisualization::render(const GL::ViewState& viewState)
{
	// Unforced, so a frame whose joints have not changed since the last draw does no re-posing.
	draw(false);
	forEachGlMesh([&viewState](GlMesh& glMesh) { glMesh.draw3D(viewState, nullptr, nullptr, nullptr); });
}

void RobotVisualization::adjustMeshes(const std::function<void(const std::string& linkName, GlMesh& glMesh)>& adjust)
{
	// The meshes leave the view before their GL meshes are re-pointed, and they return, posed, at
	// the end.
	hide();
	{
		// The lock keeps a draw on another thread from posing or reading a posed mesh while it is
		// being swapped.
		std::lock_guard<std::mutex> lock(m_drawMutex);
		for (auto& [name, entries] : m_linkMeshes)
			for (JointMeshes& meshes : entries)
			{
				auto fresh = std::make_shared<Mesh>(*meshes.unposedMesh);
				// The fresh copy takes the posed mesh's matrix, so the link stays where it was
				// until the next draw.
				fresh->setMatrix(meshes.posedMesh->matrix());
				meshes.glMesh->setMesh(fresh.get());
				meshes.glMesh->setFaceNormalsEnabled(true);
				adjust(name, *meshes.glMesh);
				// The GL mesh has moved to the fresh mesh; the old one may go now.
				meshes.posedMesh = std::move(fresh);
			}
	}
	draw(false);
	show();
}

void RobotVisualization::adjustMeshes(const std::function<void(GlMesh& glMesh)>& adjust)
{
	// Adapts the one-argument form by ignoring the link name.
	adjustMeshes([&adjust](const std::string&, GlMesh& glMesh) { adjust(glMesh); });
}

std::vector<std::shared_ptr<const Mesh>> RobotVisualization::meshes() const
{
	// Locked because adjustMeshes replaces posedMesh; the returned pointers keep their meshes
	// alive even after a later replacement.
	std::lock_guard<std::mutex> lock(m_drawMutex);
	std::vector<std::shared_ptr<const Mesh>> result;
	for (const auto& [name, entries] : m_linkMeshes)
		for (const JointMeshes& meshes : entries)
			result.push_back(meshes.posedMesh);
	return result;
}

}  // namespace Robotics
}  // namespace Kestrova
