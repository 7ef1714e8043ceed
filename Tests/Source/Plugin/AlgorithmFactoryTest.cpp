/*
 * Tests RoboticsAlgorithmFactory. A duplicate registration must be refused with a warning while
 * the type keeps its first id. Instantiation must set the id and display name, return null without
 * logging for incompatible inputs, and log an error when creation throws. A table checks, for each
 * algorithm family, that compatibility, the io flag and the success of create agree. Every id the
 * factory reports carries the "Robotics." prefix.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Host/Core/Log.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/Plugin/RoboticsAlgorithmFactory.h"
#include "Tests/Source/Runtime/InertRobotStream.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// The compatibility check (null out-pointer) passes and actual creation (non-null out-pointer)
// throws, which is how the test reaches the factory's error path.
struct ThrowingAlgorithm : Algorithm
{
	static bool createCompatible(const DataList&, Algorithm** algorithm)
	{
		if (algorithm)
			throw std::runtime_error("out of licences");
		return true;
	}
	void compute() override {}
};

// An empty subclass gives each test its own factory; its descriptors already exist right after
// construction.
class TestFactory : public RoboticsAlgorithmFactory
{};

class FakeRobotStream : public Testing::InertRobotStream
{
public:
	FakeRobotStream()
		: InertRobotStream("Fake", RobotStreamType::Simulated, "robot")
	{}
	// Closing happens in the derived destructor, while the object is still a FakeRobotStream.
	~FakeRobotStream() override { close(); }
};

}  // namespace

TEST(RoboticsAlgorithmFactory, DuplicateIdsAreRefusedWithAWarning)
{
	// Records at Debug level and above are captured for the rest of the test's scope.
	Log::ScopedCapture capture(Log::Debug);
	TestFactory factory;
	size_t before = factory.algorithmDescriptors().size();
	// "CreateRobotStream" becomes "Robotics.CreateRobotStream", which is already taken, so the
	// count stays the same, one warning names the id and the type keeps its first mapping.
	factory.registerAlgorithm<CreateRobotStreamAlgorithm>("CreateRobotStream", "Other;Title", {}, std::nullopt);
	EXPECT_EQ(factory.algorithmDescriptors().size(), before);
	EXPECT_EQ(capture->texts(Log::Warning, "AlgorithmFactory"),
		std::vector<std::string>{"Algorithm already registered: Robotics.CreateRobotStream"});
	EXPECT_EQ(factory.idOfType(typeid(CreateRobotStreamAlgorithm)), "Robotics.CreateRobotStream");
}

TEST(RoboticsAlgorithmFactory, CreationSetsFactoryInfoAndReportsFailures)
{
	Log::ScopedCapture capture(Log::Debug);
	TestFactory factory;
	auto algorithm = factory.instantiateAlgorithm("Robotics.CreateRobotStream", DataList());
	ASSERT_TRUE(algorithm);
	EXPECT_EQ(algorithm->id(), "Robotics.CreateRobotStream");
	EXPECT_EQ(algorithm->name(), "Create Robot Stream");

	Data data;
	// A plain Data input is incompatible, so the result is null and nothing is logged.
	EXPECT_EQ(factory.instantiateAlgorithm("Robotics.CreateRobotStream", DataList(&data)), nullptr);
	EXPECT_TRUE(capture->records().empty());

	factory.registerAlgorithm<ThrowingAlgorithm>("Throwing", "Test;Throwing One", {}, std::nullopt);
	EXPECT_EQ(factory.instantiateAlgorithm("Robotics.Throwing", DataList()), nullptr);
	// The error text joins the registered name "Test;Throwing One" with the exception's message.
	EXPECT_TRUE(capture->contains(Log::Error, "", "Cannot create algorithm Test;Throwing One: out of licences"));
}

TEST(RoboticsAlgorithmFactory, CompatibilityOfTheFamilies)
{
	TestFactory factory;
	FakeRobotStream robot;
	Data other;
	struct Case
	{
		std::string id;
		DataList inputs;
		bool compatible;
		bool io;
	};
	// The io flag is set only for the keyboard and joystick stream creators.
	const std::vector<Case> cases{
		{"Robotics.CreateRobotStream", DataList(), true, false},
		{"Robotics.CreateRobotStream", DataList(&other), false, false},
		{"Robotics.ManageRobotStream", DataList(&robot), true, false},
		{"Robotics.ManageRobotStream", DataList(&other), false, false},
		{"Robotics.CreateRobotTrackingStream", DataList(&robot), true, false},
		{"Robotics.CreateRobotTrackingStream", DataList(std::vector<Data*>{&robot, &robot}), false, false},
		{"Robotics.Kestrova.IO.KeyboardTrackingStream", DataList(), true, true},
		{"Robotics.Kestrova.IO.KeyboardTrackingStream", DataList(&other), false, true},
		{"Robotics.JoystickStream", DataList(), true, true},
		{"Robotics.LoadRobotModel", DataList(&other), true, false},
		{"Robotics.Manage Franka", DataList(&other), false, false},
		{"Robotics.RandomTrackingSequence", DataList(&other), true, false},
		{"Robotics.TrackingSequenceInterpolator", DataList(&other), false, false},
	};
	for (const auto& c : cases)
	{
		const auto* descriptor = factory.algorithmDescriptor(c.id);
		ASSERT_NE(descriptor, nullptr) << c.id;
		EXPECT_EQ(descriptor->compatible(c.inputs), c.compatible) << c.id;
		EXPECT_EQ(descriptor->io, c.io) << c.id;
		// create must return an algorithm exactly when compatible is true.
		EXPECT_EQ(descriptor->create(c.inputs) != nullptr, c.compatible) << c.id;
	}
}
