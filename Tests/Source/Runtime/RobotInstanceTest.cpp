/*
 * Exercises RobotInstance, the per-robot state held around a shared RobotModel: its change
 * signals, its Properties configuration, its forward and inverse kinematics and its trajectory
 * creation. Recorder connects to a signal and counts emissions, so the signal tests can check
 * exactly which setter calls emit. The configuration tests build Instance blocks by hand or
 * through instanceBlock, configure an instance, and read the result back with configuration(); one
 * of them also goes through XML text. The kinematics tests compare against the model's own
 * results. The inverse-kinematics tests use PlacedPanda, where the chain tip, the effector and the
 * base frame all differ, so a goal read in the wrong frame fails the pose check.
 */
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Host/Config/Properties.h"
#include "Host/Config/PropertiesIO.h"
#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Source/Common/JointTrajectoryDataComponent.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Runtime/RobotInstance.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::pandaHandPose;
using Testing::posesNear;
using Testing::skewPose;

/// Counts a signal's emissions and keeps the last argument.
template <typename... Args>
struct Recorder
{
	// Number of emissions since construction; the tests compare it after each setter call to tell
	// emitting calls from silent ones.
	int count = 0;
	// Arguments of the most recent emission, decayed so a const-reference signal argument is
	// stored by value; it stays default-constructed until the first emission.
	std::tuple<std::decay_t<Args>...> last;
	// The handle returned by connect, kept for as long as the Recorder lives.
	std::shared_ptr<SignalConnection> connection;

	template <typename SignalType>
	explicit Recorder(SignalType& signal)
	{
		// The lambda captures this, so a Recorder must not be moved or copied while connected, or
		// count and last would be updated in the wrong object.
		connection = signal.connect([this](Args... args) {
			++count;
			last = std::make_tuple(args...);
		});
	}
};

TEST(RobotInstanceTest, BasePoseEmitsOnlyOnChangeAndNaNAlwaysDiffers)
{
	RobotInstance instance(Testing::pandaArmModel());
	Recorder<Eigen::Isometry3d> changes(instance.world_T_baseChanged);
	// Setting the identity on a fresh instance emits nothing, which shows that a fresh instance's
	// base pose compares equal to the identity.
	instance.set_world_T_base(Eigen::Isometry3d::Identity());
	EXPECT_EQ(changes.count, 0);

	const Eigen::Isometry3d W = skewPose(0.7, {10, 20, 30});
	instance.set_world_T_base(W);
	// The second identical set is silent: two calls give one emission.
	instance.set_world_T_base(W);
	EXPECT_EQ(changes.count, 1);
	EXPECT_TRUE(std::get<0>(changes.last).isApprox(W));
	EXPECT_TRUE(instance.world_T_base().isApprox(W));

	Eigen::Isometry3d withNaN = W;
	withNaN.translation().x() = std::numeric_limits<double>::quiet_NaN();
	// NaN never compares equal to itself, so both sets of the same NaN pose count as changes: 1 +
	// 2 = 3 emissions.
	instance.set_world_T_base(withNaN);
	instance.set_world_T_base(withNaN);
	EXPECT_EQ(changes.count, 3);
}

TEST(RobotInstanceTest, OverrideAlwaysEmitsAndClearingRestoresTheNominalTransform)
{
	const auto model = Testing::pandaHandModel();
	RobotInstance instance(model);
	Recorder<std::optional<Eigen::Isometry3d>> changes(instance.flange_T_effectorChanged);
	EXPECT_TRUE(instance.flange_T_effector().isApprox(model->flange_T_effector()));

	const Eigen::Isometry3d O = skewPose(0.2, {0, 0, 50});
	// Unlike the base pose, the override emits on every call even when the value is unchanged, so
	// setting O twice gives two emissions.
	instance.set_flange_T_effector_override(O);
	instance.set_flange_T_effector_override(O);
	EXPECT_EQ(changes.count, 2);
	EXPECT_TRUE(instance.flange_T_effector().isApprox(O));

	// Clearing emits an empty optional, and flange_T_effector() then falls back to the model's
	// nominal transform.
	instance.set_flange_T_effector_override(std::nullopt);
	EXPECT_EQ(changes.count, 3);
	EXPECT_FALSE(std::get<0>(changes.last).has_value());
	EXPECT_FALSE(instance.flange_T_effector_override().has_value());
	EXPECT_TRUE(instance.flange_T_effector().isApprox(model->flange_T_effector()));
}

TEST(RobotInstanceTest, ActiveGroupChangesOnlyToGroupsOfTheModel)
{
	RobotInstance instance(Testing::pandaHandModel());
	Recorder<> changes(instance.activeGroupChanged);
	EXPECT_EQ(instance.activeGroup()->name(), "panda_manipulator");
	// Selecting the group that is already active still returns true and emits once.
	EXPECT_TRUE(instance.setActiveGroup("panda_manipulator", nullptr));
	EXPECT_EQ(changes.count, 1);
	EXPECT_TRUE(instance.setActiveGroup("panda_arm", nullptr));
	EXPECT_EQ(instance.activeGroup()->name(), "panda_arm");
	// An unknown group name returns false, emits nothing and leaves panda_arm active, so the count
	// stays at 2.
	EXPECT_FALSE(instance.setActiveGroup("no such group", nullptr));
	EXPECT_EQ(changes.count, 2);
	EXPECT_EQ(instance.activeGroup()->name(), "panda_arm");
}

// --- Configuration ----------------------------------------------------------

Properties instanceBlock(const std::optional<Eigen::Isometry3d>& effector, const std::optional<Eigen::Isometry3d>& probe)
{
	// Writes each given pose as a 4x4 matrix parameter and leaves out absent ones, so each test
	// can choose which of the two keys configure sees.
	Properties block("Instance");
	if (effector)
		block.setParam("Flange_T_Effector", Eigen::Matrix4d(effector->matrix()));
	if (probe)
		block.setParam("Flange_T_USProbe", Eigen::Matrix4d(probe->matrix()));
	return block;
}

TEST(RobotInstanceConfigurationTest, ProbeDerivesTheOverrideOnlyWhenNoneIsSet)
{
	const Eigen::Isometry3d P = skewPose(0.3, {0, 40, 120});
	const Eigen::Isometry3d P2 = skewPose(-0.6, {0, 10, 80});
	const Eigen::Isometry3d E = skewPose(1.0, {5, 5, 5});
	// The override expected from a probe alone: P times the inverse of the default
	// effector-to-probe transform, so that derived * DEFAULT_EFFECTOR_T_USPROBE gives back P.
	const Eigen::Isometry3d derived = P * RobotInstance::DEFAULT_EFFECTOR_T_USPROBE.inverse();

	RobotInstance probeOnly(Testing::pandaArmModel());
	Recorder<std::optional<Eigen::Isometry3d>> changes(probeOnly.flange_T_effectorChanged);
	const Properties probeBlock = instanceBlock(std::nullopt, P);
	probeOnly.configure(&probeBlock);
	// The derived override is set without emitting flange_T_effectorChanged.
	EXPECT_EQ(changes.count, 0);
	EXPECT_TRUE(posesNear(derived, *probeOnly.flange_T_effector_override()));
	EXPECT_TRUE(posesNear(P, *probeOnly.flange_T_usprobe()));
	Properties written("Instance");
	// Once derived, the override is written like an explicit one, so the saved block holds both
	// keys.
	probeOnly.configuration(&written);
	EXPECT_TRUE(written.hasParam("Flange_T_Effector"));
	EXPECT_TRUE(written.hasParam("Flange_T_USProbe"));

	const Properties secondProbe = instanceBlock(std::nullopt, P2);
	// A second probe-only block updates the probe but keeps the override derived from P, because
	// an override is already set by then.
	probeOnly.configure(&secondProbe);
	EXPECT_TRUE(posesNear(P2, *probeOnly.flange_T_usprobe()));
	EXPECT_TRUE(posesNear(derived, *probeOnly.flange_T_effector_override()));

	RobotInstance both(Testing::pandaArmModel());
	const Properties bothBlock = instanceBlock(E, P);
	// When both keys are given, the explicit effector E is used and the probe is stored as given.
	both.configure(&bothBlock);
	EXPECT_TRUE(posesNear(E, *both.flange_T_effector_override()));
	EXPECT_TRUE(posesNear(P, *both.flange_T_usprobe()));
}

TEST(RobotInstanceConfigurationTest, AttachedObjectsBlockReplacesTheList)
{
	Properties block("Instance");
	Properties* objects = block.addSubProperties("AttachedObjects");
	Properties* first = objects->addSubProperties("AttachedObject0");
	first->setParam("Flange_T_AttachedObject", Eigen::Matrix4d(skewPose(0.1, {0, 0, 10}).matrix()));
	first->setParam("AttachedObjectMeshPath", std::string("robres://Robots/tool.ply"));
	// Of the three sub-blocks, AttachedObject0 and AttachedObjectWithoutValues are read and
	// SomethingElse is skipped; a block without values gives an identity pose and an empty mesh
	// path.
	objects->addSubProperties("SomethingElse")->setParam("AttachedObjectMeshPath", std::string("ignored.ply"));
	objects->addSubProperties("AttachedObjectWithoutValues");

	RobotInstance instance(Testing::pandaArmModel());
	// After the object added beforehand and two configure calls, there are still exactly two
	// entries: the block replaces the list rather than appending to it.
	instance.addAttachedObject({skewPose(0.9, {1, 1, 1}), "earlier.ply"});
	instance.configure(&block);
	instance.configure(&block);
	const auto attached = instance.attachedObjects();
	ASSERT_EQ(attached.size(), 2u);
	EXPECT_TRUE(posesNear(skewPose(0.1, {0, 0, 10}), attached[0].flange_T_object));
	EXPECT_EQ(attached[0].meshPath, "robres://Robots/tool.ply");
	EXPECT_TRUE(attached[1].flange_T_object.isApprox(Eigen::Isometry3d::Identity()));
	EXPECT_EQ(attached[1].meshPath, "");

	// A block without "AttachedObjects" leaves the list alone.
	const Properties empty("Instance");
	instance.configure(&empty);
	EXPECT_EQ(instance.attachedObjects().size(), 2u);
}

TEST(RobotInstanceConfigurationTest, FreshInstanceWritesOnlyTheBasePoseAndAnEmptyList)
{
	// With no override and no probe set, only World_T_Base is written, together with an empty
	// AttachedObjects sub-block.
	const RobotInstance instance(Testing::pandaArmModel());
	Properties block("Instance");
	instance.configuration(&block);
	EXPECT_EQ(block.paramNames(), std::vector<std::string>{"World_T_Base"});
	Eigen::Matrix4d world_T_base;
	ASSERT_TRUE(block.param("World_T_Base", world_T_base));
	EXPECT_TRUE(world_T_base.isApprox(Eigen::Matrix4d::Identity()));
	ASSERT_EQ(block.allSubProperties().size(), 1u);
	EXPECT_EQ(block.allSubProperties()[0]->name(), "AttachedObjects");
	EXPECT_TRUE(block.allSubProperties()[0]->isEmpty());
}

TEST(RobotInstanceConfigurationTest, RoundTripThroughPropertiesAndXmlText)
{
	RobotInstance original(Testing::pandaHandModel());
	// Non-round coordinates, a probe given through configure and a mesh path with a space check
	// that every value survives the text form.
	original.set_world_T_base(skewPose(0.25, {1200.5, -30.125, 7}));
	original.set_flange_T_effector_override(skewPose(-1.3, {0, 1.5, 103.4}));
	Properties probe("Instance");
	probe.setParam("Flange_T_USProbe", Eigen::Matrix4d(skewPose(2.0, {3, 4, 5}).matrix()));
	original.configure(&probe);
	original.addAttachedObject({skewPose(0.5, {10, 0, 0}), "robres://Robots/a.ply"});
	original.addAttachedObject({Eigen::Isometry3d::Identity(), "file:///tmp/b mesh.ply"});

	Properties written("Instance");
	original.configuration(&written);
	// The block is saved to XML and loaded back, then written again from a fresh instance; both
	// the Properties and the text must match.
	const std::string xml = PropertiesIO::saveToString(&written);
	const auto read = PropertiesIO::loadFromString(xml);
	ASSERT_TRUE(read);

	RobotInstance restored(Testing::pandaHandModel());
	restored.configure(read.get());
	Properties rewritten("Instance");
	restored.configuration(&rewritten);
	EXPECT_EQ(written, rewritten);
	EXPECT_EQ(PropertiesIO::saveToString(&rewritten), xml);
	// A precision of 0.0 makes isApprox require exact equality, so the matrices must come back
	// unchanged, not just close.
	EXPECT_TRUE(restored.world_T_base().isApprox(original.world_T_base(), 0.0));
	EXPECT_TRUE(restored.flange_T_effector_override()->isApprox(*original.flange_T_effector_override(), 0.0));
	ASSERT_EQ(restored.attachedObjects().size(), 2u);
	EXPECT_EQ(restored.attachedObjects()[1].meshPath, "file:///tmp/b mesh.ply");

	// Written again into the same block, the list is replaced, not doubled.
	restored.configuration(&rewritten);
	EXPECT_EQ(written, rewritten);
}

// --- Forward kinematics and trajectories ---------------------------------------

TEST(RobotInstanceKinematicsTest, ForwardKinematicsAddsEffectorAndAttachedObjects)
{
	const auto model = Testing::pandaHandModel();
	RobotInstance instance(model);
	const auto q = pandaHandPose();
	const Eigen::Isometry3d toolA = skewPose(0.3, {0, 0, 20});
	const Eigen::Isometry3d toolB = skewPose(-0.8, {50, 0, 0});
	instance.addAttachedObject({toolA, "a.ply"});
	instance.addAttachedObject({toolB, "b.ply"});

	// base_T_flange equals panda_link8, and base_T_effector is the flange times the nominal
	// flange_T_effector, which lands on panda_hand_tcp.
	const auto state = instance.forwardKinematics(q);
	ASSERT_TRUE(state.has_value());
	const Eigen::Isometry3d flange = *state->base_T_flange;
	EXPECT_TRUE(posesNear(*state->base_T_namedLink("panda_link8"), flange));
	EXPECT_TRUE(posesNear(flange * model->flange_T_effector(), *state->base_T_effector));
	EXPECT_TRUE(posesNear(*state->base_T_namedLink("panda_hand_tcp"), *state->base_T_effector));
	ASSERT_EQ(state->attachedObjectPoses.size(), 2u);
	// Attached objects are placed relative to the flange, in the order they were added.
	EXPECT_TRUE(posesNear(flange * toolA, state->attachedObjectPoses[0]));
	EXPECT_TRUE(posesNear(flange * toolB, state->attachedObjectPoses[1]));
	// Every segment of the tree, the fingers beside the main chain included.
	EXPECT_TRUE(state->base_T_namedLink("panda_leftfinger").has_value());

	const Eigen::Isometry3d O = skewPose(0.6, {0, 0, 150});
	// With an override the effector becomes flange * O, while the flange stays the same.
	instance.set_flange_T_effector_override(O);
	EXPECT_TRUE(posesNear(flange * O, *instance.forwardKinematics(q)->base_T_effector));

	// A joint vector of the wrong length (7 for a model that takes 9, as the inverse-kinematics
	// solutions show) gives no state at all rather than a partial one.
	EXPECT_FALSE(instance.forwardKinematics(Eigen::VectorXd::Zero(7)).has_value());

	// The async form hands its result to the callback; the promise lets the test block until the
	// result arrives, whichever thread calls back.
	std::promise<std::optional<RobotArmCartesianState>> asyncResult;
	instance.forwardKinematicsAsync(
		[&](const std::optional<RobotArmCartesianState>& result) { asyncResult.set_value(result); }, q);
	const auto fromWorker = asyncResult.get_future().get();
	ASSERT_TRUE(fromWorker.has_value());
	EXPECT_TRUE(posesNear(flange * O, *fromWorker->base_T_effector));
	EXPECT_EQ(fromWorker->attachedObjectPoses.size(), 2u);
}

TEST(RobotInstanceKinematicsTest, WithoutFlangeNoObjectsArePlaced)
{
	// On a model without a flange, the default-constructed attached object has no frame to be
	// placed in, so no object poses are produced and the effector is the chain tip.
	RobotInstance instance(Testing::customModelWithoutFlange());
	instance.addAttachedObject({});
	// The debug capture checks that the missing flange is not logged as a message mentioning the
	// flange frame.
	Log::ScopedCapture capture(Log::Debug);
	const auto state = instance.forwardKinematics(Eigen::Vector2d(0.5, 10.0));
	ASSERT_TRUE(state.has_value());
	EXPECT_FALSE(state->base_T_flange.has_value());
	EXPECT_TRUE(state->attachedObjectPoses.empty());
	EXPECT_TRUE(posesNear(*state->base_T_namedLink("tip"), *state->base_T_effector));
	EXPECT_EQ(capture->countContaining("flange frame"), 0u);
}

TEST(RobotInstanceKinematicsTest, TrajectorySkipsSamplesWithoutKinematics)
{
	const auto model = Testing::pandaHandModel();
	RobotInstance instance(model);
	// The base pose and override are set only to show that the trajectory ignores both.
	instance.set_world_T_base(skewPose(0.5, {100, 0, 0}));
	instance.set_flange_T_effector_override(skewPose(0.5, {0, 0, 100}));
	// The 3-element sample cannot be evaluated and is dropped together with its timestamp 20.0,
	// leaving 10.0 and 30.0; the 9-element zero vector is kept.
	const std::vector<Eigen::VectorXd> joints = {pandaHandPose(), Eigen::VectorXd::Zero(3), Eigen::VectorXd::Zero(9)};
	const auto sequence = instance.createTrajectory(joints, {10.0, 20.0, 30.0});
	ASSERT_EQ(sequence->size(), 2);
	EXPECT_EQ(sequence->timestamps(), (std::vector<double>{10.0, 30.0}));
	// The nominal effector in the base frame: neither base pose nor override.
	const Eigen::Isometry3d expected = *model->forwardKinematics(pandaHandPose())->base_T_namedLink("panda_hand_tcp");
	EXPECT_TRUE(posesNear(expected, Eigen::Isometry3d(sequence->rawMatrix(0))));
	const auto* component = sequence->components().get<JointTrajectoryDataComponent>();
	ASSERT_NE(component, nullptr);
	// The joint component still holds all three input vectors, not only the two that became poses,
	// and it points back to this instance.
	EXPECT_EQ(component->jointPositions().size(), 3u);
	EXPECT_EQ(component->robotInstance(), &instance);

	// Fewer timestamps than joint vectors throws std::out_of_range instead of truncating the
	// input.
	EXPECT_THROW(instance.createTrajectory(joints, {10.0}), std::out_of_range);
}

// --- Inverse kinematics: the conventions side by side -----------------------------

/// The Panda with hand, placed and with a tool override, so that each of the
/// chain tip (panda_hand_tcp), the effector and the base frame differ.
struct PlacedPanda
{
	std::shared_ptr<const RobotModel> model = Testing::pandaHandModel();
	std::shared_ptr<RobotInstance> instance = std::make_shared<RobotInstance>(model);
	Eigen::Isometry3d W = skewPose(0.8, {500, -300, 100});
	Eigen::Isometry3d O = skewPose(0.4, {10, -20, 160});
	Eigen::VectorXd target = pandaHandPose();
	Eigen::VectorXd seed;
	/// Base-frame poses of the target configuration.
	Eigen::Isometry3d base_T_tip;
	Eigen::Isometry3d base_T_effector;

	PlacedPanda()
	{
		// The base pose and override are set before forward kinematics, so the stored base-frame
		// effector includes the override.
		instance->set_world_T_base(W);
		instance->set_flange_T_effector_override(O);
		const auto state = instance->forwardKinematics(target);
		base_T_tip = *state->base_T_namedLink("panda_hand_tcp");
		base_T_effector = *state->base_T_effector;
		seed = target;
		// Only the seven arm joints are offset by 0.05, so the solver has to move; the two finger
		// entries equal target and can later be checked as kept.
		seed.head(7).array() += 0.05;
	}

	/// Base-frame (tip, effector) of a solution.
	std::pair<Eigen::Isometry3d, Eigen::Isometry3d> reached(const Eigen::VectorXd& q) const
	{
		// Base-frame poses, independent of W, so they compare directly with base_T_tip and
		// base_T_effector.
		const auto state = instance->forwardKinematics(q);
		return {*state->base_T_namedLink("panda_hand_tcp"), *state->base_T_effector};
	}
};

// The two overloads let firstSolution retry both the synchronous IkResult and the optional that
// the async callback delivers.
bool isSolution(const RobotInstance::IkResult& result)
{
	return result.hasValue();
}

bool isSolution(const std::optional<RobotInstance::IkResult>& result)
{
	return result && result->hasValue();
}

/// Chain inverse kinematics has a wall-clock budget per solve, which a loaded
/// machine can use up before the solver runs. Some attempts keep these tests about
/// the goal conventions: a goal read in the wrong convention is still solved, and
/// the pose reached then fails the check.
template <typename Solve>
auto firstSolution(Solve solve)
{
	// Up to 20 solves; the last result is returned even if none succeeded, so the caller's
	// assertion reports the failure.
	constexpr int attempts = 20;
	auto result = solve();
	for (int attempt = 1; attempt < attempts && !isSolution(result); ++attempt)
		result = solve();
	return result;
}

TEST(RobotInstanceInverseKinematicsTest, SyncChainTakesTheWorldPoseOfTheChainTip)
{
	const PlacedPanda panda;
	// The synchronous single-pose form reads its goal as the world pose of the chain tip, without
	// the effector override.
	const auto solution =
		firstSolution([&] { return panda.instance->inverseKinematics(panda.W * panda.base_T_tip, panda.seed); });
	ASSERT_TRUE(solution) << solution.error().message();
	ASSERT_EQ(solution.value().size(), 9);
	EXPECT_TRUE(posesNear(panda.base_T_tip, panda.reached(solution.value()).first, 1e-2, 1e-4));
	// The fingers are beside the chain and keep the seed.
	EXPECT_EQ(solution.value().tail(2), panda.seed.tail(2));

	// An empty seed starts from the middle of the ranges.
	const auto fromMiddle =
		firstSolution([&] { return panda.instance->inverseKinematics(panda.W * panda.base_T_tip, Eigen::VectorXd()); });
	ASSERT_TRUE(fromMiddle);
	EXPECT_TRUE(posesNear(panda.base_T_tip, panda.reached(fromMiddle.value()).first, 1e-2, 1e-4));
	// With an empty seed, the finger entries of the solution equal those of the model's middle
	// joint state.
	EXPECT_EQ(fromMiddle.value().tail(2), panda.model->validJointState(RobotModel::Middle).position.measured.tail(2));
}

TEST(RobotInstanceInverseKinematicsTest, AsyncChainTakesTheWorldPoseOfTheEffectorWithItsOverride)
{
	const PlacedPanda panda;
	// The async form reads its goal as the world pose of the effector with the override included,
	// so the check uses the second pose, the effector.
	const auto solution = firstSolution([&] {
		std::promise<std::optional<RobotInstance::IkResult>> answer;
		panda.instance->inverseKinematicsAsync(
			[&](const std::optional<RobotInstance::IkResult>& result) { answer.set_value(result); },
			panda.W * panda.base_T_effector, panda.seed);
		return answer.get_future().get();
	});
	ASSERT_TRUE(solution.has_value());
	ASSERT_TRUE(solution->hasValue());
	ASSERT_EQ(solution->value().size(), 9);
	EXPECT_TRUE(posesNear(panda.base_T_effector, panda.reached(solution->value()).second, 1e-2, 1e-4));
}

TEST(RobotInstanceInverseKinematicsTest, GroupFormsTakeTheWorldPoseOfEachEndpoint)
{
	const PlacedPanda panda;
	// Goals are keyed by endpoint link name; the goal is the tip's world pose, as in the
	// synchronous chain form.
	const std::map<std::string, Eigen::Isometry3d> goals = {{"panda_hand_tcp", panda.W * panda.base_T_tip}};
	const auto solution = panda.instance->inverseKinematics(goals, panda.seed);
	ASSERT_TRUE(solution) << solution.error().message();
	EXPECT_TRUE(posesNear(panda.base_T_tip, panda.reached(solution.value()).first, 1e-2, 1e-4));

	std::promise<std::optional<RobotInstance::IkResult>> answer;
	panda.instance->inverseKinematicsAsync(
		[&](const std::optional<RobotInstance::IkResult>& result) { answer.set_value(result); }, goals, panda.seed);
	const auto fromWorker = answer.get_future().get();
	ASSERT_TRUE(fromWorker.has_value());
	EXPECT_TRUE(posesNear(panda.base_T_tip, panda.reached(fromWorker->value()).first, 1e-2, 1e-4));
}

TEST(RobotInstanceInverseKinematicsTest, NonChainGroupAndWrongSeedAreRefused)
{
	const PlacedPanda panda;
	// hand is a valid group of the model but not a chain, so both chain forms refuse it.
	ASSERT_TRUE(panda.instance->setActiveGroup("hand", nullptr));
	const auto sync = panda.instance->inverseKinematics(panda.W * panda.base_T_tip, panda.seed);
	ASSERT_FALSE(sync);
	EXPECT_EQ(sync.error().message(), "RobotInstance::inverseKinematics: The active group is not a chain.");

	const auto caller = std::this_thread::get_id();
	std::optional<std::thread::id> answeredOn;
	bool answeredEmpty = false;
	// The refusal reaches the callback as an empty optional on the calling thread, before
	// inverseKinematicsAsync returns, so plain locals are enough here.
	panda.instance->inverseKinematicsAsync(
		[&](const std::optional<RobotInstance::IkResult>& result) {
			answeredOn = std::this_thread::get_id();
			answeredEmpty = !result.has_value();
		},
		panda.W * panda.base_T_effector, panda.seed);
	EXPECT_EQ(answeredOn, caller);
	EXPECT_TRUE(answeredEmpty);

	ASSERT_TRUE(panda.instance->setActiveGroup("panda_manipulator", nullptr));
	// A 7-value seed for a 9-joint model is refused even when a chain group is active.
	EXPECT_FALSE(panda.instance->inverseKinematics(panda.W * panda.base_T_tip, Eigen::VectorXd::Zero(7)));
}

TEST(RobotInstanceInverseKinematicsTest, VelocitiesTurnFromWorldIntoBaseAxes)
{
	const auto model = Testing::pandaArmModel();
	RobotInstance instance(model);
	// The base turns by 90 degrees about Z, so world axes map to base axes as (x, y, z) to (y, -x,
	// z): v (30, 40, 50) becomes (40, -30, 50) and w (0.1, -0.2, 0.3) becomes (-0.2, -0.1, 0.3),
	// the values passed to the model below.
	instance.set_world_T_base(Eigen::Isometry3d(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ())));
	// The override is also set, and the match with the model's result below shows that it does not
	// change these velocities.
	instance.set_flange_T_effector_override(skewPose(0.7, {0, 0, 100}));
	Eigen::VectorXd q(7);
	q << 0.1, -0.5, 0.2, -2.0, 0.1, 1.6, 0.7;
	const Eigen::Vector3d v(30, 40, 50);
	const Eigen::Vector3d w(0.1, -0.2, 0.3);

	const auto inWorld = instance.inverseKinematicsVel(v, w, q);
	const auto inBase = model->inverseKinematicsVel(Eigen::Vector3d(40, -30, 50), Eigen::Vector3d(-0.2, -0.1, 0.3), q);
	ASSERT_TRUE(inWorld && inBase);
	EXPECT_TRUE(inWorld.value().isApprox(inBase.value(), 1e-9));

	// The matrix form is the same velocity: rotation by w over one second.
	Eigen::Matrix4d displacement = Eigen::Matrix4d::Identity();
	// The axis-angle rotation of w with angle |w| is what w turns through in one second, and v is
	// the translation over that second.
	displacement.topLeftCorner<3, 3>() = Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix();
	displacement.block<3, 1>(0, 3) = v;
	const auto fromMatrix = instance.inverseKinematicsVel(displacement, q);
	ASSERT_TRUE(fromMatrix);
	EXPECT_TRUE(fromMatrix.value().isApprox(inWorld.value(), 1e-9));

	// Standing still stays standing still, whatever the base pose and the tool.
	const auto still = instance.inverseKinematicsVel(Eigen::Matrix4d::Identity(), q);
	ASSERT_TRUE(still);
	EXPECT_LT(still.value().norm(), 1e-12);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
