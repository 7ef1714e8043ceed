/*
 * Tests the RobotFactory singleton with blueprints built by a helper whose model loader counts its
 * calls through a caller's counter. Because the factory is shared by the whole program, the tests
 * use names no other test registers and measure the name list against its size before they
 * register. One test covers registration order, replacement and lookups of unknown names; the
 * other covers the model cache.
 */
#include <gtest/gtest.h>

#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Model/RobotModel.h"
#include "Tests/Source/RobotFactory/FakeRobotStream.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

const char* urdf = R"(<robot name="one"><link name="base"/><link name="tip"/>
  <joint name="j" type="revolute"><parent link="base"/><child link="tip"/><origin xyz="0 0 0.1"/>
  <axis xyz="0 0 1"/><limit lower="-1" upper="1" effort="1" velocity="1"/></joint></robot>)";
const char* srdf = R"(<robot name="one"><group name="arm"><chain base_link="base" tip_link="tip"/></group></robot>)";

// loadModel increments *loads on each call, so the counter must outlive the blueprint; with
// giveModel false it returns null to stand for a failed load. The model is built from the two
// inline descriptions with the group "arm".
RobotBlueprint blueprint(const std::string& name, int* loads, bool giveModel)
{
	RobotBlueprint b;
	b.name = name;
	b.loadModel = [loads, giveModel]() -> std::shared_ptr<const RobotModel> {
		++*loads;
		if (!giveModel)
			return nullptr;
		return std::make_shared<const RobotModel>(RobotModel::loadFromBuffers("", urdf, srdf, "arm", {}));
	};
	b.streamCreationProperties = [name](RobotStreamType type) {
		Properties p("Stream Properties");
		// Stores the requested type as an int, so a test can read back which stream type the
		// factory passed.
		p.setParam("type", static_cast<int>(type));
		p.setParam("robot", name);
		return p;
	};
	b.createStream = [name](RobotStreamType, const Properties&) {
		return std::make_unique<Robotics::Testing::FakeRobotStream>(name);
	};
	return b;
}

}  // namespace

TEST(RobotFactory, RegistrationOrderReplacementAndLookups)
{
	RobotFactory& factory = RobotFactory::instance();
	int loadsA = 0, loadsB = 0;
	size_t before = factory.supportedRobots().size();
	// registerBlueprint returns false for a new name and true when it replaces one already
	// registered; supportedRobots still keeps one entry per call, so three calls add three names.
	EXPECT_FALSE(factory.registerBlueprint(blueprint("Factory A", &loadsA, true)));
	EXPECT_FALSE(factory.registerBlueprint(blueprint("Factory B", &loadsB, true)));
	EXPECT_TRUE(factory.registerBlueprint(blueprint("Factory A", &loadsA, true)));
	auto names = factory.supportedRobots();
	ASSERT_EQ(names.size(), before + 3);
	EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
		(std::vector<std::string>{"Factory A", "Factory B", "Factory A"}));

	EXPECT_FALSE(factory.blueprint("Never Registered"));
	// Unknown names give empty or null results rather than throwing.
	EXPECT_FALSE(factory.streamCreationProperties(RobotStreamType::State, "Never Registered"));
	EXPECT_EQ(factory.createStream(RobotStreamType::State, "Never Registered", Properties()), nullptr);
	EXPECT_EQ(factory.loadModel("Never Registered"), nullptr);

	auto properties = factory.streamCreationProperties(RobotStreamType::Control, "Factory B");
	ASSERT_TRUE(properties);
	int type = -1;
	EXPECT_TRUE(properties->param("type", type));
	// Control arrives in the block as 2, the int the helper's lambda stored.
	EXPECT_EQ(type, 2);
	auto stream = factory.createStream(RobotStreamType::Simulated, "Factory B", Properties());
	ASSERT_TRUE(stream);
	EXPECT_EQ(stream->robotType(), "Factory B");
	// The Franka-like default: no custom widget.
	EXPECT_EQ(factory.createCustomControlWidget(*stream, nullptr), nullptr);
}

TEST(RobotFactory, ModelsAreLoadedOnceAndFailedLoadsAreRetried)
{
	RobotFactory& factory = RobotFactory::instance();
	int loads = 0;
	factory.registerBlueprint(blueprint("Factory Cached", &loads, true));
	auto first = factory.model("Factory Cached");
	auto second = factory.model("Factory Cached");
	ASSERT_TRUE(first);
	// model caches the first load and returns the same pointer; loadModel always loads anew, so
	// its pointer differs and the counter reaches 2.
	EXPECT_EQ(first, second);
	EXPECT_EQ(loads, 1);
	EXPECT_NE(factory.loadModel("Factory Cached"), first);
	EXPECT_EQ(loads, 2);

	// A miss for a name not yet registered is not remembered: once the name is registered, it
	// loads.
	EXPECT_EQ(factory.model("Factory Late"), nullptr);
	int lateLoads = 0;
	factory.registerBlueprint(blueprint("Factory Late", &lateLoads, true));
	EXPECT_NE(factory.model("Factory Late"), nullptr);
	EXPECT_EQ(lateLoads, 1);

	int failingLoads = 0;
	factory.registerBlueprint(blueprint("Factory Failing", &failingLoads, false));
	EXPECT_EQ(factory.model("Factory Failing"), nullptr);
	EXPECT_EQ(factory.model("Factory Failing"), nullptr);
	// A load that returned null is not cached, so each call to model tries again.
	EXPECT_EQ(failingLoads, 2);
}
