/*
 * Checks that a flange_T_effector override set on a robot instance is applied exactly once. This
 * is tested on a Franka control stream and its tracking stream, a Franka runner's Cartesian hold,
 * a simulated Franka hand stream and a UR state stream. toolOverride supplies a pose that is
 * neither a pure shift nor a pure turn. effectorIsFlangeThen compares the base, world and
 * driver-reported effector against base_T_flange times a given tool. eventuallyState polls the
 * newest state, because states converted before the override may still arrive. Each test sets the
 * override on a running instance and waits for later states to show it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include <Eigen/Geometry>

#include "Host/Data/TrackingStreamData.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Franka/FrankaControlStream.h"
#include "Source/Franka/FrankaLocation.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/Franka/FrankaRunner.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Tracking/RobotTrackingStream.h"
#include "Source/UniversalRobots/URRobotLocation.h"
#include "Source/UniversalRobots/URStateStream.h"
#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/simulation/SimulatedPandaRegistry.h"
#include "Support/ur_rtde/ControllerPorts.h"
#include "Support/ur_rtde/simulation/ControllerSimulator.h"
#include "Tests/Source/Franka/FrankaTestSupport.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::eventually;

/// A tool 10 mm to the side and 80 mm out, turned as well: an override that is
/// applied twice shows at once.
Eigen::Isometry3d toolOverride()
{
	Eigen::Isometry3d tool = Eigen::Isometry3d::Identity();
	tool.translation() = Eigen::Vector3d(0.0, 10.0, 80.0);
	// The pose is a 0.4 rad turn about the normalized (1, 1, 0) axis. With the shift (0, 10, 80),
	// applying it twice moves both the position and the orientation away from applying it once.
	tool.linear() = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1.0, 1.0, 0.0).normalized()).toRotationMatrix();
	return tool;
}

bool near(const Eigen::Isometry3d& a, const Eigen::Isometry3d& b)
{
	// Compares the full 4×4 matrices element by element. One 1e-6 bound covers both the rotation
	// entries and the translation.
	return (a.matrix() - b.matrix()).cwiseAbs().maxCoeff() < 1e-6;
}

/// The newest state of the stream satisfies the check (states converted before
/// the override was set may still arrive for a moment).
bool eventuallyState(const RobotStateStream& stream, const std::function<bool(const RobotState&)>& check)
{
	// Returns false while the stream has no state yet. That case is retried by eventually.
	return eventually([&] {
		const auto state = stream.lastRobotStateShared();
		return state && check(*state);
	});
}

/// The effector is the flange followed by the instance's flange_T_effector,
/// once: in the base frame, in the world, and as the driver reports it.
bool effectorIsFlangeThen(const RobotState& state, const Eigen::Isometry3d& flange_T_effector)
{
	const auto base_T_flange = state.base_T_flange();
	const auto base_T_effector = state.base_T_effector();
	const auto world_T_effector = state.world_T_refFrame(ReferenceFrame::Effector);
	// Returns false if any of the three frames is missing, so a state without them never passes.
	if (!base_T_flange || !base_T_effector || !world_T_effector)
		return false;
	const Eigen::Isometry3d expected = *base_T_flange * flange_T_effector;
	// The driver's own effector report is checked only when the state carries one. Without it,
	// only the computed frames are compared.
	const bool reported =
		!state.cartesianFrames || !state.cartesianFrames->effector || near(state.cartesianFrames->effector->measured, expected);
	// The world effector must equal world_T_base times the expected base-frame effector.
	return reported && near(*base_T_effector, expected) && near(*world_T_effector, state.instance->world_T_base() * expected);
}

class FrankaEffectorTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Registers the simulated Panda type once per process and starts a simulated robot at the
		// test address for each test. The robot is destroyed with the fixture.
		Testing::registerPandaOnce();
		panda = std::make_unique<franka::simulation::ScopedSimulatedPanda>(Testing::testAddress());
	}

	std::unique_ptr<franka::simulation::ScopedSimulatedPanda> panda;
};

TEST_F(FrankaEffectorTest, FrankaStreamAndItsTrackingStreamApplyTheOverrideOnce)
{
	auto stream = Testing::createControlStream(panda->address());
	ASSERT_TRUE(stream);
	const auto instance = stream->robotInstance();
	// A skewed world_T_base makes the world and base frames differ, so the world check is not the
	// base check again.
	instance->set_world_T_base(Testing::skewPose(0.3, Eigen::Vector3d(100.0, -40.0, 5.0)));
	EXPECT_TRUE(eventuallyState(*stream, [](const RobotState& state) {
		return effectorIsFlangeThen(state, Eigen::Isometry3d::Identity());
	})) << "without an override the Panda arm's effector is its flange";

	const Eigen::Isometry3d tool = toolOverride();
	instance->set_flange_T_effector_override(tool);
	EXPECT_TRUE(eventuallyState(*stream, [&](const RobotState& state) { return effectorIsFlangeThen(state, tool); }));
	const auto current = stream->base_T_effector_current();
	ASSERT_TRUE(current);
	EXPECT_TRUE(near(*current, *stream->lastRobotStateShared()->base_T_flange() * tool));

	// The tracking stream's effector instrument is that effector in the world.
	RobotTrackingStream tracking(stream.get(), "tracking");
	std::mutex mutex;
	std::vector<Eigen::Matrix4d> flange;
	std::vector<Eigen::Matrix4d> effector;
	auto connection = tracking.signalOutput.connect([&](std::shared_ptr<const StreamData> data) {
		const auto item = std::dynamic_pointer_cast<const TrackingStreamData>(data);
		// Items with fewer than two instruments are skipped. Index 0 is read as the flange and
		// index 1 as the effector.
		if (!item || item->instruments().size() < 2)
			return;
		// The callback runs on the tracking stream's thread, so the vectors are only touched under
		// the mutex.
		std::lock_guard<std::mutex> lock(mutex);
		flange.push_back(item->instruments()[0].matrix);
		effector.push_back(item->instruments()[1].matrix);
	});
	ASSERT_TRUE(tracking.open() && tracking.start());
	ASSERT_TRUE(eventually([&] {
		std::lock_guard<std::mutex> lock(mutex);
		return effector.size() >= 5;
	}));
	tracking.stop();
	connection->disconnect();
	// After stop and disconnect, no more samples should arrive, but the lock is still taken before
	// reading.
	std::lock_guard<std::mutex> lock(mutex);
	for (std::size_t i = 0; i < effector.size(); ++i)
		EXPECT_LT((effector[i] - flange[i] * tool.matrix()).cwiseAbs().maxCoeff(), 1e-6) << i;
}

/// A Cartesian hold (a Cartesian motion to where the effector is) on a Panda
/// with a tool override commands no motion at all.
TEST_F(FrankaEffectorTest, ACartesianHoldWithAnOverrideCommandsNoJump)
{
	auto instance = std::make_shared<RobotInstance>(frankaPandaArmRobotModel());
	instance->set_world_T_base(Testing::skewPose(-0.2, Eigen::Vector3d(10.0, 20.0, 30.0)));
	instance->set_flange_T_effector_override(toolOverride());
	// The rate limits match the hold parameters set below.
	FrankaRunner runner(FrankaLocation(panda->address()), instance, RateLimits{100.0, 1.0, 200.0, 2.0});
	runner.activeConfiguration = runner.configurations.front();
	ASSERT_TRUE(runner.connect());
	ASSERT_TRUE(eventually([&] { return runner.canStartNewMotion(); }));
	const franka::RobotState before = (*panda)->currentState();
	const auto here = runner.lastState()->world_T_refFrame(ReferenceFrame::Effector);
	ASSERT_TRUE(here);

	auto parameters = std::make_unique<CartesianInterpolationMotionGenerator::Parameters>();
	// The target is the current world effector pose, so a correct hold commands zero displacement.
	// If the override were applied twice, the target would sit one tool offset away.
	parameters->target = *here;
	parameters->translationalVelocity = 100.0;
	parameters->rotationalVelocity = 1.0;
	parameters->translationalAcceleration = 200.0;
	parameters->rotationalAcceleration = 2.0;
	std::unique_ptr<MotionGenerator<Eigen::Isometry3d>> hold =
		std::make_unique<CartesianInterpolationMotionGenerator>(std::move(parameters));
	EXPECT_EQ(Testing::outcome(runner.startMotion(std::move(hold))), "true");

	const franka::RobotState after = (*panda)->currentState();
	for (int i = 0; i < 7; ++i)
		EXPECT_NEAR(after.q[i], before.q[i], 1e-9) << "joint " << i;
	// In libfranka's column-major 4×4 O_T_EE_c array, elements 12 to 14 are the translation of the
	// commanded pose.
	for (int i = 12; i < 15; ++i)
		EXPECT_NEAR(after.O_T_EE_c[i], before.O_T_EE_c[i], 1e-9) << "the commanded pose moved";
	EXPECT_FALSE(static_cast<bool>(after.last_motion_errors));
}

/// The simulated robot computes its effector: with the hand's nominal tool
/// centre point, then with the override in its place.
TEST(SimulatedEffector, SimulatedStreamAppliesTheOverrideOnceInPlaceOfTheNominalEffector)
{
	Testing::registerPathHandlersOnce();
	FakeFrankaHandControlStream stream;
	ASSERT_TRUE(stream.init());
	ASSERT_TRUE(stream.open() && stream.start());
	const auto instance = stream.robotInstance();
	const Eigen::Isometry3d nominal = instance->model()->flange_T_effector();
	// The nominal effector must not be the identity, so that replacing it is distinguishable from
	// composing the override onto it.
	ASSERT_FALSE(nominal.isApprox(Eigen::Isometry3d::Identity()));
	EXPECT_TRUE(eventuallyState(stream, [&](const RobotState& state) { return effectorIsFlangeThen(state, nominal); }));
	const Eigen::Isometry3d tool = toolOverride();
	instance->set_flange_T_effector_override(tool);
	EXPECT_TRUE(eventuallyState(stream, [&](const RobotState& state) { return effectorIsFlangeThen(state, tool); }));
	stream.stop();
	stream.close();
}

/// The UR state stream reports the controller's flange and the effector the override puts on it.
TEST(UREffector, URStreamAppliesTheOverrideOnce)
{
	Testing::registerPathHandlersOnce();
	ur_rtde::simulation::ControllerSimulator simulator{ur_rtde::simulation::ControllerSimulator::Options{}};
	const std::string address = "127.0.0.1";
	// Points the address at the simulator's ports. The inner scope destroys the stream before the
	// ports are cleared.
	ur_rtde::setControllerPorts(address, simulator.ports());
	{
		URStateStream stream(URRobotLocation(address, SupportedRobotTypes::UR5e), "state");
		ASSERT_TRUE(stream.open() && stream.start());
		const auto instance = stream.robotInstance();
		const Eigen::Isometry3d nominal = instance->model()->flange_T_effector();
		EXPECT_TRUE(eventuallyState(stream, [&](const RobotState& state) { return effectorIsFlangeThen(state, nominal); }));
		const Eigen::Isometry3d tool = toolOverride();
		instance->set_flange_T_effector_override(tool);
		EXPECT_TRUE(eventuallyState(stream, [&](const RobotState& state) { return effectorIsFlangeThen(state, tool); }));
		stream.stop();
		stream.close();
	}
	ur_rtde::clearControllerPorts(address);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
