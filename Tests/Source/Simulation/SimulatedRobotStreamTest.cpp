/*
 * Checks the simulated Franka streams without running a motion. It covers which control interfaces
 * they offer by name, their controller configurations, status, rate limits and collision presets.
 * It also covers how the robot instance and joint positions come with configure and survive a save
 * and restore, the hand variant, the Franka blueprints in the robot factory, and
 * applyInOtherFrame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

// Gives null for a name that is absent, an entry that is null, or an entry whose dynamic type is
// not Interface. A caller therefore cannot tell a missing name from a wrong type.
template <typename Interface>
Interface* lookUp(const RobotControlInterfacesHolder& holder, const std::string& name)
{
	const auto found = holder.controlInterfaces.find(name);
	if (found == holder.controlInterfaces.end() || !found->second)
		return nullptr;
	return dynamic_cast<Interface*>(found->second);
}

// Reads a parameter as text. Vector parameters come out space-separated with a trailing space, as
// in "1000 1000 1000 ".
std::string parameterText(const Properties& properties, const std::string& key)
{
	std::string text;
	properties.param(key, text);
	return text;
}

}  // namespace

TEST(SimulatedRobotInterfaces, OfferedByNameAndFoundByCast)
{
	registerPandaOnce();
	FakeFrankaControlStream stream;
	using Check = std::function<bool(const RobotControlInterfacesHolder&, const std::string&)>;
	struct Case
	{
		std::string name;
		Check found;
		bool offered;
	};
	const std::vector<Case> cases{
		{"StatusInterface", [](auto& h, auto& n) { return lookUp<StatusInterface>(h, n) != nullptr; }, true},
		{"PlanningFrameInterface", [](auto& h, auto& n) { return lookUp<PlanningFrameInterface>(h, n) != nullptr; }, true},
		{"JointStreamingControlInterface",
			[](auto& h, auto& n) { return lookUp<JointStreamingControlInterface>(h, n) != nullptr; }, true},
		{"CartesianStreamingControlInterface",
			[](auto& h, auto& n) { return lookUp<CartesianStreamingControlInterface>(h, n) != nullptr; }, true},
		{"ControllerInterface", [](auto& h, auto& n) { return lookUp<ControllerConfigurationInterface>(h, n) != nullptr; }, true},
		// Derived from, but not offered: the simulation has no collisions.
		{"CollisionDetectionPresetInterface",
			[](auto& h, auto& n) { return lookUp<CollisionDetectionPresetInterface>(h, n) != nullptr; }, false},
		{"JointPTPControlInterface", [](auto& h, auto& n) { return lookUp<JointPTPControlInterface>(h, n) != nullptr; }, false},
		{"CartesianPTPControlInterface", [](auto& h, auto& n) { return lookUp<CartesianPTPControlInterface>(h, n) != nullptr; },
			false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.found(stream, c.name), c.offered) << c.name;
	// Five entries, matching the cases marked as offered.
	EXPECT_EQ(stream.controlInterfaces.size(), 5u);
	// The stream derives from the collision preset interface even though it does not list it by
	// name.
	EXPECT_NE(dynamic_cast<CollisionDetectionPresetInterface*>(&stream), nullptr);

	// An entry of another type under a known name reads as "not offered".
	RobotControlInterfacesHolder holder;
	struct Plain : ControlInterfaceBase
	{
	} plain;
	holder.controlInterfaces["StatusInterface"] = &plain;
	holder.controlInterfaces["JointStreamingControlInterface"] = nullptr;
	EXPECT_EQ(lookUp<StatusInterface>(holder, "StatusInterface"), nullptr);
	EXPECT_EQ(lookUp<JointStreamingControlInterface>(holder, "JointStreamingControlInterface"), nullptr);
}

TEST(SimulatedRobotInterfaces, ControllerConfigurationsStatusAndCollisionPresets)
{
	registerPandaOnce();
	FakeFrankaControlStream stream;
	ASSERT_EQ(stream.configurations.size(), 3u);
	const auto& cartesian = stream.configurations[0];
	EXPECT_EQ(cartesian.name, "Native Cartesian Impedance");
	EXPECT_TRUE(cartesian.native);
	EXPECT_EQ(cartesian.parameters.paramNames(), (std::vector<std::string>{"Translational Stiffness", "Rotational Stiffness"}));
	EXPECT_EQ(parameterText(cartesian.parameters, "Translational Stiffness"), "1000 1000 1000 ");
	EXPECT_EQ(parameterText(cartesian.parameters, "Rotational Stiffness"), "100 100 100 ");
	const auto& joint = stream.configurations[1];
	EXPECT_EQ(joint.name, "Native Joint Impedance");
	EXPECT_TRUE(joint.native);
	EXPECT_EQ(parameterText(joint.parameters, "Stiffness"), "100");
	const auto& force = stream.configurations[2];
	EXPECT_EQ(force.name, "Constant Force");
	EXPECT_FALSE(force.native);
	EXPECT_EQ(
		force.parameters.paramNames(), (std::vector<std::string>{"Axis", "Force", "Planar Stiffness", "Rotational Stiffness"}));
	EXPECT_EQ(parameterText(force.parameters, "Axis"), "Z");
	EXPECT_EQ(parameterText(force.parameters, "Force"), "10");
	EXPECT_EQ(parameterText(force.parameters, "Planar Stiffness"), "500");
	EXPECT_EQ(parameterText(force.parameters, "Rotational Stiffness"), "50");
	EXPECT_TRUE(stream.activeConfiguration.name.empty());
	EXPECT_FALSE(stream.activeConfiguration.native);

	EXPECT_FALSE(stream.isError());
	EXPECT_TRUE(stream.tryRecoverFromError());
	EXPECT_EQ(stream.activeMotionGenerator(), nullptr);
	stream.setRateLimits(RateLimits{0.0, -1.0, -2.5, 0.0});
	EXPECT_EQ(stream.rateLimits.rotationalVelocity, -1.0);
	EXPECT_EQ(stream.rateLimits.translationalAcceleration, -2.5);
	EXPECT_FALSE(stream.location);

	struct Case
	{
		int preset;
		int level;
		std::string message;
		bool applied;
	};
	// Preset 3 is refused and leaves the Compliant setting in place, so expected changes only on
	// applied cases.
	const std::vector<Case> cases{
		{2, Log::Info, "Collision detection is set to Compliant", true},
		{3, Log::Error, "Unknown collision detection preset", false},
		{1, Log::Info, "Collision detection is set to Careful", true},
		{0, Log::Info, "Collision detection is disabled", true},
	};
	CollisionDetectionPreset expected = CollisionDetectionPreset::Off;
	EXPECT_EQ(stream.activeCollisionSetting(), expected);
	for (const auto& c : cases)
	{
		Log::ScopedCapture log;
		const auto preset = static_cast<CollisionDetectionPreset>(c.preset);
		EXPECT_EQ(stream.activateCollisionPreset(preset), c.applied) << c.preset;
		EXPECT_EQ(log->texts(c.level, ""), std::vector<std::string>{c.message}) << c.preset;
		if (c.applied)
			expected = preset;
		EXPECT_EQ(stream.activeCollisionSetting(), expected) << c.preset;
	}
}

TEST(SimulatedPanda, InstanceAndJointPositionsComeWithConfiguration)
{
	registerPandaOnce();
	FakeFrankaControlStream first;
	// A stream has no instance until configure is called, even with empty properties.
	EXPECT_FALSE(first.robotInstance());
	const Properties empty("Stream Properties");
	first.configure(&empty);
	ASSERT_TRUE(first.robotInstance());
	EXPECT_EQ(first.robotModel(), frankaPandaArmRobotModel());
	const Eigen::VectorXd defaults = first.jointPositions();
	ASSERT_EQ(defaults.size(), 7);
	const auto instance = first.robotInstance();
	// Calling initRobotInstance again keeps the existing instance.
	first.initRobotInstance();
	EXPECT_EQ(first.robotInstance(), instance);

	// Not running: a new position is published at once.
	const Eigen::VectorXd moved = defaults.array() + 0.1;
	first.setJointPositions(moved);
	ASSERT_TRUE(first.lastRobotState());
	EXPECT_EQ(first.lastRobotState()->jointState.position.measured, moved);

	Properties saved;
	// The saved properties carry the joint positions. The restored stream gets its own instance
	// and uuid, but shares the same model object.
	first.configuration(&saved);
	FakeFrankaControlStream restored;
	restored.configure(&saved);
	EXPECT_EQ(restored.jointPositions(), moved);
	EXPECT_NE(restored.robotInstance(), first.robotInstance());
	EXPECT_EQ(restored.robotModel(), first.robotModel());
	EXPECT_NE(restored.uuid(), first.uuid());
	EXPECT_EQ(restored.uuid(), restored.uuid());

	Log::ScopedCapture log;
	Properties wrongSize;
	// Three values for a seven-joint arm are refused, as is a six-value vector below, so the
	// defaults remain.
	wrongSize.setParam("JointPosition", std::vector<double>{0.1, 0.2, 0.3});
	FakeFrankaControlStream refused;
	refused.configure(&wrongSize);
	EXPECT_EQ(log->texts(Log::Error, ""), std::vector<std::string>{"Wrong number of joints in the position"});
	EXPECT_EQ(refused.jointPositions(), defaults);
	refused.setJointPositions(Eigen::VectorXd::Zero(6));
	EXPECT_EQ(refused.jointPositions(), defaults);
}

TEST(SimulatedPanda, HandVariantUsesTheHandModelAndTheDefaultRate)
{
	registerPandaOnce();
	FakeFrankaHandControlStream hand;
	EXPECT_EQ(hand.name(), "Fake Franka Panda Hand Stream");
	EXPECT_EQ(hand.robotType(), "Franka Emika Panda + Hand");
	// The hand variant uses 500 Hz, while the Panda made through the factory runs at 1000 Hz.
	EXPECT_EQ(hand.motionLoopRate(), 500.0);
	const Properties empty;
	hand.configure(&empty);
	ASSERT_TRUE(hand.robotModel());
	EXPECT_EQ(hand.robotModel(), frankaPandaArmHandRobotModel());
	EXPECT_EQ(hand.robotModel()->endEffectorName(), "panda_hand_tcp");
	EXPECT_NE(frankaPandaArmHandRobotModel(), frankaPandaArmRobotModel());
}

TEST(FrankaBlueprint, StreamPropertiesAndSimulatedStreams)
{
	registerPandaOnce();
	const auto simulated = RobotFactory::instance().streamCreationProperties(RobotStreamType::Simulated, "Franka Emika Panda");
	ASSERT_TRUE(simulated);
	EXPECT_EQ(simulated->name(), "Stream Properties");
	EXPECT_TRUE(simulated->isEmpty());
	// Types 1 to 3 each ask only for an empty "ip" parameter, while the simulated type asks for
	// nothing.
	for (int type : {1, 2, 3})
	{
		const auto hardware =
			RobotFactory::instance().streamCreationProperties(static_cast<RobotStreamType>(type), "Franka Emika Panda");
		ASSERT_TRUE(hardware);
		EXPECT_EQ(hardware->paramNames(), std::vector<std::string>{"ip"}) << type;
		EXPECT_EQ(parameterText(*hardware, "ip"), "") << type;
		std::string label;
		EXPECT_TRUE(hardware->paramAttribute("ip", "label", label));
		EXPECT_EQ(label, "Robot IP address");
	}
	// With empty properties, type 3 yields no stream.
	EXPECT_FALSE(RobotFactory::instance().createStream(static_cast<RobotStreamType>(3), "Franka Emika Panda", Properties()));
	EXPECT_EQ(RobotFactory::instance().loadModel("Franka Emika Panda"), frankaPandaArmRobotModel());
	const auto supported = RobotFactory::instance().supportedRobots();
	// The hand variant is not among the supported robots that the factory lists.
	EXPECT_EQ(std::count(supported.begin(), supported.end(), "Franka Emika Panda + Hand"), 0);
}

TEST(SimulatedRobot, ApplyInOtherFrameUsesOnlyTheRotationOfTheFrame)
{
	// The frame turns 90 degrees about z. Only that rotation acts, so a shift of 1 along x becomes
	// (0, 1, 0), and the frame's translation is ignored.
	const Eigen::Isometry3d frame =
		Eigen::Translation3d(10.0, 20.0, 30.0) * Eigen::AngleAxisd(M_PI / 2.0, Eigen::Vector3d::UnitZ());
	const Eigen::Isometry3d shift(Eigen::Translation3d(1.0, 0.0, 0.0));
	const Eigen::Isometry3d expressed = applyInOtherFrame(shift, frame);
	EXPECT_TRUE(expressed.translation().isApprox(Eigen::Vector3d(0.0, 1.0, 0.0)));
	EXPECT_TRUE(expressed.linear().isApprox(Eigen::Matrix3d::Identity()));
}
