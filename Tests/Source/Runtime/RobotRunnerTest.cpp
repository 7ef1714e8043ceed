/*
 * Tests RobotRunner through TestRunner: construction, rate limits, connection status, state
 * publication and Properties configuration. The runner owns an optional RobotLocation and shares a
 * RobotInstance. configuration() writes each one under its own Location and Instance sub-block,
 * and configure() hands each block to its owner, logging a warning where the owner is missing.
 * Log::ScopedCapture records these messages, so each test can require exactly the expected
 * warnings or errors and no others.
 */
#include <gtest/gtest.h>

#include "Host/Config/Parameter.h"
#include "Host/Config/Properties.h"
#include "Host/Config/PropertiesIO.h"
#include "Host/Core/Log.h"
#include "Tests/Source/Runtime/RunnerTestRobot.h"
#include "Tests/Source/Runtime/StreamTestRobot.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

TEST(RobotRunner, ANewRunnerHasNoStateNoMotionAndItsLocation)
{
	Log::ScopedCapture capture(Log::Debug);
	auto location = std::make_unique<AddressLocation>();
	RobotLocation* given = location.get();
	TestRunner runner(std::move(location), twoJointInstance(), RateLimits{1.0, 2.0, 3.0, 4.0});
	EXPECT_EQ(runner.lastState(), nullptr);
	EXPECT_EQ(runner.activeMotionGenerator(), nullptr);
	EXPECT_FALSE(runner.currentMotionFuture().has_value());
	EXPECT_EQ(runner.location.get(), given);
	// Only a runner given a location logs this debug message, and only once; the runner without a
	// location below logs nothing.
	EXPECT_EQ(capture->texts(Log::Debug, ""), std::vector<std::string>{"The robot location type has changed"});
	EXPECT_EQ(runner.rateLimits.translationalVelocity, 1.0);
	EXPECT_EQ(runner.rateLimits.rotationalAcceleration, 4.0);

	// Rate limits are stored as given: zero and negative values are neither rejected nor clamped.
	runner.setRateLimits(RateLimits{0.0, -1.0, -2.0, 0.0});
	EXPECT_EQ(runner.rateLimits.rotationalVelocity, -1.0);
	EXPECT_EQ(runner.rateLimits.translationalAcceleration, -2.0);

	// isConnected is true for any nonzero status, negative ones included.
	for (int status : {0, 1, 2, -1})
	{
		runner.statusCode = status;
		EXPECT_EQ(runner.isConnected(), status != 0) << status;
	}

	capture->clear();
	TestRunner withoutLocation(nullptr, nullptr, RateLimits{});
	EXPECT_EQ(withoutLocation.location, nullptr);
	EXPECT_TRUE(capture->records().empty());
	// Seen through the StatusInterface base, the runner reports the same null generator.
	auto* status = static_cast<StatusInterface*>(&withoutLocation);
	EXPECT_EQ(status->activeMotionGenerator(), nullptr);
}

TEST(RobotRunner, PublishStateKeepsTheLastStateAndTellsListenersInOrder)
{
	Log::ScopedCapture capture(Log::Debug);
	auto instance = twoJointInstance();
	TestRunner runner(nullptr, instance, RateLimits{});
	std::vector<std::shared_ptr<const RobotState>> seen;
	runner.statePublished.connect([&](std::shared_ptr<const RobotState> state) { seen.push_back(state); });

	const auto first = stateAt(instance, 0.1, 1);
	const auto second = stateAt(instance, 0.2, 2);
	runner.publishState(first);
	runner.publishState(second);
	// A null state is not published: it logs an error, reaches no listener and leaves lastState at
	// second.
	runner.publishState(nullptr);
	EXPECT_EQ(seen, (std::vector<std::shared_ptr<const RobotState>>{first, second}));
	EXPECT_EQ(runner.lastState(), second);
	EXPECT_EQ(capture->texts(Log::Error, ""), std::vector<std::string>{"Invalid state to publish"});

	// A blocked signal still updates lastState; only the listeners are skipped.
	runner.statePublished.setBlocked(true);
	runner.publishState(first);
	EXPECT_EQ(seen.size(), 2u);
	EXPECT_EQ(runner.lastState(), first);
}

TEST(RobotRunner, ConfigurationBlocks)
{
	Log::ScopedCapture capture(Log::Debug);
	TestRunner bare(nullptr, nullptr, RateLimits{});
	Properties written;
	// Without a location or an instance, both sub-blocks are still written, empty, with one
	// warning for each.
	bare.configuration(&written);
	ASSERT_NE(written.subProperties("Location"), nullptr);
	ASSERT_NE(written.subProperties("Instance"), nullptr);
	EXPECT_TRUE(written.subProperties("Location")->isEmpty());
	EXPECT_TRUE(written.subProperties("Instance")->isEmpty());
	EXPECT_EQ(capture->texts(Log::Warning, "RobotRunner"),
		(std::vector<std::string>{"Could not get robot location configuration", "Could not get robot instance configuration"}));

	// A "Location" block without a location is reported; the instance is still configured.
	capture->clear();
	Properties incoming;
	incoming.addSubProperties("Location")->setParam("ip", std::string("10.0.0.2"));
	Eigen::Isometry3d base = Eigen::Isometry3d::Identity();
	base.translation() = Eigen::Vector3d(1.0, 2.0, 3.0);
	incoming.addSubProperties("Instance")->setParam("World_T_Base", Eigen::Matrix4d(base.matrix()));
	auto instance = twoJointInstance();
	TestRunner withoutLocation(nullptr, instance, RateLimits{});
	withoutLocation.configure(&incoming);
	EXPECT_EQ(capture->texts(Log::Warning, "RobotRunner"), std::vector<std::string>{"Could not configure robot location"});
	EXPECT_TRUE(instance->world_T_base().isApprox(base));

	capture->clear();
	bare.configure(&incoming);
	// With neither owner present, the Instance block also produces a warning.
	EXPECT_TRUE(capture->contains(Log::Warning, "RobotRunner", "Could not configure robot instance"));
	capture->clear();
	// A null or empty Properties is ignored and logs nothing.
	bare.configure(nullptr);
	Properties none;
	bare.configure(&none);
	EXPECT_TRUE(capture->records().empty());
}

TEST(RobotRunner, ConfigurationRoundTripThroughXml)
{
	auto sourceLocation = std::make_unique<AddressLocation>();
	sourceLocation->ip.setValue("172.16.0.2");
	auto sourceInstance = twoJointInstance();
	Eigen::Isometry3d base(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY()));
	base.translation() = Eigen::Vector3d(-4.0, 0.5, 100.0);
	sourceInstance->set_world_T_base(base);
	TestRunner source(std::move(sourceLocation), sourceInstance, RateLimits{});
	Properties written("runner");
	source.configuration(&written);
	const std::string xml = PropertiesIO::saveToString(&written);
	const std::unique_ptr<Properties> read = PropertiesIO::loadFromString(xml);
	ASSERT_NE(read, nullptr);

	auto targetLocation = std::make_unique<AddressLocation>();
	AddressLocation* location = targetLocation.get();
	auto targetInstance = twoJointInstance();
	TestRunner target(std::move(targetLocation), targetInstance, RateLimits{});
	// The location's ip and the instance's base pose are restored from the text, and writing again
	// reproduces the same XML.
	target.configure(read.get());
	EXPECT_EQ(location->ip.value(), "172.16.0.2");
	EXPECT_TRUE(targetInstance->world_T_base().isApprox(base));
	Properties again("runner");
	target.configuration(&again);
	EXPECT_EQ(PropertiesIO::saveToString(&again), xml);
}
