/*
 * Tests how RobotVisualization loads a robot's link meshes, poses them from a RobotState and the
 * instance's base placement, places them in a GlVolumeView and reports loading progress. Most
 * tests use the MeshRobot fixture; with its default tip scale the tip visual is refused, so a
 * visualisation holds two meshes: the base's and the arm's second visual. markAll writes a
 * sentinel pose into every mesh, and countMarked then tells which meshes a later call re-posed.
 * Log::ScopedCapture collects warnings and errors so the tests can check what loading and drawing
 * report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "Host/Algorithms/Progress.h"
#include "Host/Core/Log.h"
#include "Host/Geometry/Mesh.h"
#include "Host/Render/GlMesh.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Threading/MainThreadQueue.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Visualization/RobotVisualization.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"
#include "Tests/Source/Visualization/VisualizationFixtures.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// Log category under which RobotVisualization's own errors are looked up in the captured sink.
const std::string category = "RobotVisualization";

// Builds a state for the one-joint test robots: only the measured position is set, to a vector of
// size 1 holding joint.
RobotState stateAt(const std::shared_ptr<const RobotInstance>& instance, double joint)
{
	JointState joints;
	joints.position.measured = Eigen::VectorXd::Constant(1, joint);
	return RobotState(instance, joints);
}

/// A pose no draw would give, to tell posed meshes from untouched ones.
Eigen::Matrix4d sentinel()
{
	Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
	m(0, 3) = 12345.0;
	return m;
}

// Casts away const to overwrite every mesh pose with the sentinel, so a later countMarked shows
// which meshes were re-posed in between.
void markAll(const RobotVisualization& visualization)
{
	for (const auto& mesh : visualization.meshes())
		const_cast<Mesh&>(*mesh).setMatrixToWorld(sentinel());
}

// Counts meshes whose pose still equals the sentinel exactly: 0 means every mesh was posed since
// the marking, meshes().size() means none was.
int countMarked(const RobotVisualization& visualization)
{
	int marked = 0;
	for (const auto& mesh : visualization.meshes())
		marked += mesh->matrixToWorld() == sentinel() ? 1 : 0;
	return marked;
}

// Progress that keeps every setProgress call in order, so tests can count the reports and read the
// last task, step and step total.
class RecordingProgress : public Progress
{
public:
	void setProgress(const std::string& task, int step, int steps) override { reports.push_back({task, step, steps}); }

	struct Report
	{
		std::string task;
		int step = 0;
		int steps = 0;
	};
	std::vector<Report> reports;
};

// Fixture with the default MeshRobot (tip scale "1 0 1") and a mutable instance, so tests can
// change its base placement and attached objects after the visualisation exists.
class RobotVisualizationTest : public ::testing::Test
{
protected:
	Robotics::Testing::MeshRobot robot;
	std::shared_ptr<RobotInstance> instance = std::make_shared<RobotInstance>(robot.model);

	/// The posed meshes of the link, in the order of its loaded visuals.
	static std::vector<Eigen::Matrix4d> posesOf(RobotVisualization& visualization, const std::string& link)
	{
		std::vector<Eigen::Matrix4d> poses;
		visualization.adjustMeshes([&](const std::string& name, GlMesh& glMesh) {
			if (name == link)
				poses.push_back(glMesh.mesh()->matrixToWorld());
		});
		return poses;
	}
};

}  // namespace

TEST_F(RobotVisualizationTest, LoadsEveryMeshVisualAndReportsTheOnesItCannotDraw)
{
	// Captures Warning and above, so both the missing-file error and the refused-scale warning
	// land in the sink.
	Log::ScopedCapture capture(Log::Warning);
	RobotVisualization visualization(stateAt(instance, 0.0), nullptr);

	// base: 1 mesh, arm: the second visual only, tip: refused for its zero scale.
	EXPECT_EQ(visualization.meshes().size(), 2u);
	// The arm's first visual names a file that is never written, so loading it fails and only the
	// arm's second visual remains.
	EXPECT_TRUE(capture.sink().contains(Log::Error, category, "Could not load the mesh at path " + robot.missingPath));
	// Exactly one refusal, and only the tip's message names its link: the tip is the only visual
	// with a scale.
	EXPECT_EQ(capture.sink().countContaining("is not a finite, non-zero factor per axis"), 1u);
	EXPECT_EQ(capture.sink().countContaining("'tip'"), 1u);

	// Meshes are in millimetres; the visual's colour becomes the material colour.
	for (const auto& mesh : visualization.meshes())
		EXPECT_NEAR(mesh->bounds().max().maxCoeff(), 10.0, 1e-9);
	// The OBJ's largest coordinate is 0.01 m, hence the 10.0 above. Meshes that keep their own
	// vertex colours are mapped to (-1,-1,-1), a value no diffuse colour takes, so they can be
	// told from meshes given a material colour.
	std::map<std::string, Eigen::Vector3f> colours;
	visualization.adjustMeshes([&](const std::string& name, GlMesh& glMesh) {
		colours[name] = glMesh.vertexColorsEnabled() ? Eigen::Vector3f(-1, -1, -1) : glMesh.diffuseColor();
	});
	EXPECT_EQ(colours["base"], Eigen::Vector3f(0, 1, 0));
	EXPECT_EQ(colours["arm"], Eigen::Vector3f(-1, -1, -1)) << "a visual without colour keeps the mesh's own";
}

TEST(RobotVisualizationScale, AZeroFactorLeavesThatVisualOutAndAPositiveOneStretches)
{
	// A zero factor in y or in x: either is refused, so both scales leave two meshes and one
	// warning about the tip.
	for (const std::string scale : {"1 0 1", "0 2 2"})
	{
		Robotics::Testing::MeshRobot robot(scale);
		Log::ScopedCapture capture(Log::Warning);
		RobotVisualization visualization(std::make_shared<RobotInstance>(robot.model), nullptr);
		EXPECT_EQ(visualization.meshes().size(), 2u) << scale;
		EXPECT_EQ(capture.sink().countContaining("of link 'tip' is not a finite, non-zero factor per axis"), 1u) << scale;
	}
	// All factors positive: three meshes, and the tip's z extent of 10 scaled by 3 gives the
	// tallest height, 30, while base and arm stay at 10.
	Robotics::Testing::MeshRobot robot("2 1 3");
	RobotVisualization visualization(std::make_shared<RobotInstance>(robot.model), nullptr);
	ASSERT_EQ(visualization.meshes().size(), 3u);
	std::vector<double> heights;
	for (const auto& mesh : visualization.meshes())
		heights.push_back(mesh->bounds().max().z());
	EXPECT_EQ(*std::max_element(heights.begin(), heights.end()), 30.0);
}

// A negative factor mirrors the mesh (the left and right of a symmetric part
// share one file). Its faces must still face outwards, or lighting and back-face
// culling would treat the outside as the inside.
TEST(RobotVisualizationScale, ANegativeFactorMirrorsTheMeshWithItsFacesFacingOutwards)
{
	// One and three negative factors flip the mesh's handedness and two do not, since (-1,-1,1) is
	// a half turn about z; the faces must face outwards in every case.
	for (const Eigen::Vector3d& factors :
		{Eigen::Vector3d(1, -1, 1), Eigen::Vector3d(-2, 1, 0.5), Eigen::Vector3d(-1, -1, 1), Eigen::Vector3d(-1, -1, -1)})
	{
		std::ostringstream scale;
		// Builds the URDF scale string from the factors, e.g. (-2,1,0.5) becomes "-2 1 0.5".
		scale << factors.x() << " " << factors.y() << " " << factors.z();
		Robotics::Testing::MeshRobot robot(scale.str());
		Log::ScopedCapture capture(Log::Warning);
		RobotVisualization visualization(std::make_shared<RobotInstance>(robot.model), nullptr);
		EXPECT_EQ(visualization.meshes().size(), 3u) << scale.str();
		// No refusal at all: negative factors are accepted, unlike zero ones.
		EXPECT_EQ(capture.sink().countContaining("factor per axis"), 0u) << scale.str();

		const Mesh* tip = nullptr;
		visualization.adjustMeshes([&](const std::string& name, GlMesh& glMesh) {
			if (name == "tip")
				tip = glMesh.mesh();
		});
		ASSERT_NE(tip, nullptr) << scale.str();
		// The 10 mm tetrahedron at the origin, each axis scaled by its factor.
		const Eigen::Vector3d corner = 10.0 * factors;
		// The bounds span the origin and the scaled corner: for (-2,1,0.5) the corner is
		// (-20,10,5), so min is (-20,0,0) and max is (0,10,5).
		EXPECT_TRUE(tip->bounds().min().isApprox(corner.cwiseMin(Eigen::Vector3d::Zero()), 1e-9)) << scale.str();
		EXPECT_TRUE(tip->bounds().max().isApprox(corner.cwiseMax(Eigen::Vector3d::Zero()), 1e-9)) << scale.str();
		// Vertex centroid of the tetrahedron; it lies inside, so an outward normal has a positive
		// dot product with the vector from it to each face centre.
		Eigen::Vector3d centre = Eigen::Vector3d::Zero();
		for (const Eigen::Vector3d& vertex : tip->vertices())
			centre += vertex / static_cast<double>(tip->vertices().size());
		const std::vector<Eigen::Vector3d> normals = tip->faceNormals();
		ASSERT_EQ(normals.size(), 4u);
		for (size_t f = 0; f < normals.size(); ++f)
		{
			Eigen::Vector3d faceCentre = Eigen::Vector3d::Zero();
			// A face centre is the mean of the face's three vertex positions, looked up through
			// its indices.
			for (int corner = 0; corner < 3; ++corner)
				faceCentre += tip->vertices()[static_cast<size_t>(tip->faces()[f][corner])] / 3.0;
			EXPECT_GT(normals[f].dot(faceCentre - centre), 0.0) << scale.str() << ": face " << f << " faces inwards";
		}
	}
}

TEST_F(RobotVisualizationTest, PosesOnlyWhenTheJointsMoveOrWhenForced)
{
	RobotVisualization visualization(stateAt(instance, 0.5), nullptr);
	markAll(visualization);
	visualization.draw(false);
	EXPECT_EQ(countMarked(visualization), 0) << "the first draw always poses";

	markAll(visualization);
	// setRobotState poses only when the joints differ; equal joints leave both sentinels in place
	// until the forced draw below.
	visualization.setRobotState(stateAt(instance, 0.5));
	EXPECT_EQ(countMarked(visualization), 2) << "same joints: nothing posed";
	visualization.draw(true);
	EXPECT_EQ(countMarked(visualization), 0);

	markAll(visualization);
	// 0.6 differs from 0.5, so setRobotState poses at once, without any draw.
	visualization.setRobotState(stateAt(instance, 0.6));
	EXPECT_EQ(countMarked(visualization), 0);

	// A NaN never equals itself: such a state is posed on every draw.
	const double nan = std::numeric_limits<double>::quiet_NaN();
	// This first NaN state differs from 0.6 and is posed; the meshes are marked after it, so the
	// second NaN state is the one that must pose.
	visualization.setRobotState(stateAt(instance, nan));
	markAll(visualization);
	visualization.setRobotState(stateAt(instance, nan));
	EXPECT_EQ(countMarked(visualization), 0);
}

TEST_F(RobotVisualizationTest, MeshesSitAtTheirLinkTimesTheirVisualOriginAndFollowTheBase)
{
	RobotVisualization visualization(stateAt(instance, 0.0), nullptr);
	const double angle = 0.7;
	visualization.setRobotState(stateAt(instance, angle));

	// Expected arm link pose: the joint's 0.2 m offset, 200 in the meshes' millimetres, then the
	// turn about z by angle.
	Eigen::Isometry3d arm = Eigen::Isometry3d::Identity();
	arm.translate(Eigen::Vector3d(0, 0, 200)).rotate(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()));
	// The visual origin, 0.1 m (100) along the link's z; it comes after the link pose in the
	// product.
	Eigen::Isometry3d visualOrigin = Eigen::Isometry3d::Identity();
	visualOrigin.translation() = Eigen::Vector3d(0, 0, 100);
	std::vector<Eigen::Matrix4d> armPoses = posesOf(visualization, "arm");
	ASSERT_EQ(armPoses.size(), 1u) << "the failed first visual leaves the second with its own origin";
	EXPECT_TRUE(armPoses[0].isApprox((arm * visualOrigin).matrix(), 1e-9)) << armPoses[0];
	// The base link has no joint and a default visual origin, so with an identity placement its
	// mesh sits at identity.
	EXPECT_TRUE(posesOf(visualization, "base")[0].isIdentity(1e-12));

	// A new placement moves every mesh at once, without a new state.
	const Eigen::Isometry3d world_T_base = Robotics::Testing::skewPose(0.4, {100.0, -20.0, 5.0});
	// Only the placement changes; the reads below expect world_T_base on the left of every mesh
	// pose.
	instance->set_world_T_base(world_T_base);
	EXPECT_TRUE(posesOf(visualization, "arm")[0].isApprox((world_T_base * arm * visualOrigin).matrix(), 1e-9));
	EXPECT_TRUE(posesOf(visualization, "base")[0].isApprox(world_T_base.matrix(), 1e-12));

	// adjustMeshes rebuilds the geometry from the unposed copy and keeps the pose.
	const std::vector<std::shared_ptr<const Mesh>> before = visualization.meshes();
	// Two calls to meshes() with nothing in between report the same poses.
	const auto after = visualization.meshes();
	ASSERT_EQ(before.size(), after.size());
	for (size_t i = 0; i < before.size(); ++i)
		EXPECT_EQ(before[i]->matrixToWorld(), after[i]->matrixToWorld());
	// An adjustment that changes nothing still replaces each mesh: the pointers differ afterwards,
	// while poses and vertices match.
	visualization.adjustMeshes([](GlMesh&) {});
	const auto rebuilt = visualization.meshes();
	for (size_t i = 0; i < before.size(); ++i)
	{
		EXPECT_NE(before[i].get(), rebuilt[i].get());
		EXPECT_EQ(before[i]->matrixToWorld(), rebuilt[i]->matrixToWorld());
		EXPECT_EQ(before[i]->vertices(), rebuilt[i]->vertices());
	}
}

TEST_F(RobotVisualizationTest, AttachedObjectsKeepTheirSlots)
{
	Eigen::Isometry3d first = Eigen::Isometry3d::Identity();
	first.translation() = Eigen::Vector3d(0, 0, 50);
	const Eigen::Isometry3d second = Robotics::Testing::skewPose(0.3, {10.0, 20.0, 30.0});
	// Added in this order, the missing file first, so the object that loads is the one offset by
	// second.
	instance->addAttachedObject({first, robot.missingPath});
	instance->addAttachedObject({second, robot.meshPath});
	const Eigen::Isometry3d world_T_base = Robotics::Testing::skewPose(-0.2, {0.0, 500.0, 0.0});
	instance->set_world_T_base(world_T_base);

	Log::ScopedCapture capture(Log::Warning);
	GlVolumeView view;  // outlives the visualisation, which leaves it when destroyed
	RobotVisualization visualization(stateAt(instance, 0.3), nullptr);
	// Attached-object errors are logged with an empty category, unlike the link-mesh errors.
	EXPECT_TRUE(capture.sink().contains(
		Log::Error, "", "Mesh with path '" + robot.missingPath + "' could not be found and won't be displayed."));

	// Objects reach the view only after setOutputView; here a draw and show follow.
	visualization.setOutputView(&view);
	visualization.draw(false);
	visualization.show();
	ASSERT_EQ(view.objects().size(), 3u) << "two link meshes and the one attached object that loaded";

	// The attached object is the GL mesh that is not a link mesh.
	std::set<const Mesh*> links;
	for (const auto& mesh : visualization.meshes())
		links.insert(mesh.get());
	const GlMesh* attached = nullptr;
	// The attached object is found as the only GlMesh in the view whose Mesh is not one of the
	// link meshes.
	for (GlObject* object : view.objects())
		if (auto* glMesh = dynamic_cast<GlMesh*>(object); glMesh && !links.count(glMesh->mesh()))
			attached = glMesh;
	ASSERT_NE(attached, nullptr);
	// A fresh state at the same 0.3 gives the flange pose; the attached object sits at placement,
	// then flange, then its own offset.
	const Eigen::Isometry3d base_T_flange = *stateAt(instance, 0.3).base_T_flange();
	EXPECT_TRUE(attached->matrix().isApprox((world_T_base * base_T_flange * second).matrix(), 1e-9));
}

TEST_F(RobotVisualizationTest, ShowAndHideWorkOnTheOutputViewOnly)
{
	GlVolumeView view;
	{
		RobotVisualization visualization(stateAt(instance, 0.0), nullptr);
		// show and hide without an output view change nothing, and setting the view afterwards
		// adds nothing until show is called.
		visualization.show();
		visualization.hide();
		visualization.setOutputView(&view);
		EXPECT_TRUE(view.objects().empty());
		visualization.show();
		EXPECT_EQ(view.objects().size(), 2u);
		visualization.show();
		EXPECT_EQ(view.objects().size(), 2u) << "the view keeps one entry per object";
		visualization.hide();
		EXPECT_TRUE(view.objects().empty());
		// Left shown, so leaving the scope checks that destruction removes the meshes from the
		// view.
		visualization.show();
	}
	EXPECT_TRUE(view.objects().empty()) << "destruction takes the meshes out of the view";
}

TEST_F(RobotVisualizationTest, WithoutMeshesEveryDrawSaysSo)
{
	Log::ScopedCapture capture(Log::Warning);
	auto plain = std::make_shared<RobotInstance>(Robotics::Testing::robotWithoutMeshes());
	RobotVisualization visualization(plain, nullptr);
	EXPECT_TRUE(visualization.meshes().empty());
	// Each draw, forced or not, logs the same error once: two draws give two entries.
	visualization.draw(false);
	visualization.draw(true);
	EXPECT_EQ(capture.sink().texts(Log::Error, category), std::vector<std::string>(2, "Can't draw robot, no meshes available"));

	capture.sink().clear();
	JointState joints;
	joints.position.measured = Eigen::VectorXd::Zero(1);
	// A state with a null instance: the constructor logs that there is no model, and draw then
	// finds no meshes.
	RobotVisualization withoutInstance(RobotState(nullptr, joints), nullptr);
	EXPECT_TRUE(capture.sink().contains(Log::Error, category, "No model provided, can't load robot meshes"));
	withoutInstance.draw(false);
	EXPECT_TRUE(capture.sink().contains(Log::Error, category, "Can't draw robot, no meshes available"));
}

TEST_F(RobotVisualizationTest, LoadingReportsOneStepPerLoadedMeshOnTheMainThread)
{
	RecordingProgress progress;
	{
		RobotVisualization visualization(stateAt(instance, 0.0), &progress);
		ASSERT_EQ(progress.reports.size(), 1u) << "only the task's start; steps run when the main thread next "
												  "processes posted work";
		EXPECT_EQ(progress.reports[0].step, 0);
	}
	// The posted steps hold the task: they run after the visualisation is gone.
	Threading::MainThreadQueue::instance().processPending();
	// The start report plus one step per loaded visual, base and the arm's second, gives 1 + 2 = 3
	// reports; the announced total counts all three links, so the last report is step 2 of 3.
	ASSERT_EQ(progress.reports.size(), 3u) << "one step per loaded visual";
	EXPECT_EQ(progress.reports.back().task, "Loading robot meshes");
	EXPECT_EQ(progress.reports.back().step, 2);
	EXPECT_EQ(progress.reports.back().steps, 3) << "one announced step per link";
}

TEST_F(RobotVisualizationTest, CancelledLoadingLeavesTheLinksWithoutMeshes)
{
	RecordingProgress progress;
	// Cancelled before construction, so loading stops and no link gets a mesh; draw then logs the
	// no-meshes error.
	progress.cancel();
	Log::ScopedCapture capture(Log::Warning);
	RobotVisualization visualization(stateAt(instance, 0.0), &progress);
	EXPECT_TRUE(visualization.meshes().empty());
	visualization.draw(false);
	EXPECT_TRUE(capture.sink().contains(Log::Error, category, "Can't draw robot, no meshes available"));
}

TEST(RobotVisualizationLoading, PandaLoadsOnPoolThreadsWhileAnotherVisualizationLoads)
{
	// Two visualizations of the same robot load at once, as the live robot and its
	// goal ghost do: the loader threads share the mesh cache.
	auto panda = std::make_shared<RobotInstance>(Robotics::Testing::pandaHandModel());
	// One count per visualisation; each thread writes only its own slot.
	std::vector<size_t> counts(2);
	std::thread other([&] { counts[0] = RobotVisualization(panda, nullptr).meshes().size(); });
	counts[1] = RobotVisualization(panda, nullptr).meshes().size();
	other.join();
	// Both loads of the Panda and hand model must yield more than seven meshes, and the same
	// number.
	EXPECT_GT(counts[0], 7u);
	EXPECT_EQ(counts[0], counts[1]);
}

TEST_F(RobotVisualizationTest, StatesFromAProducerThreadAndPlacementChangesOnAnotherAreSerialised)
{
	// A stream's producer feeds states while the GUI thread moves the robot's base:
	// both pose the same meshes.
	RobotVisualization visualization(stateAt(instance, 0.0), nullptr);
	visualization.draw(false);
	std::atomic<bool> stop{false};
	std::thread producer([&] {
		// Joint values cycle through 0 to 0.999 in steps of 0.001 until stopped.
		for (int i = 0; !stop.load(); ++i)
			visualization.setRobotState(stateAt(instance, 0.001 * (i % 1000)));
	});
	// Placement x runs from 0 to 199, so the last placement written is x = 199.
	for (int i = 0; i < 200; ++i)
	{
		Eigen::Isometry3d world_T_base = Eigen::Isometry3d::Identity();
		world_T_base.translation().x() = i;
		instance->set_world_T_base(world_T_base);
	}
	stop = true;
	producer.join();
	// The last placement holds for every mesh once both have settled.
	visualization.draw(true);
	// The arm's joint and visual offsets lie on z and its joint turns about z, so they add nothing
	// to x: every mesh ends at x = 199.
	for (const auto& mesh : visualization.meshes())
		EXPECT_EQ(mesh->matrixToWorld()(0, 3), 199.0);
}
