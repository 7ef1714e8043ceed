/*
 * Tests the robotics plugin settings, which read the stored global settings when an instance is
 * made and write back when it is destroyed. The fixture holds a ScopedSettingsDirectory for the
 * length of each test. The tests check the defaults, the labels, the rate limits derived from the
 * values, the refusal of values that are not positive finite numbers, and that an instance writes
 * back only the values changed through it.
 */
#include <gtest/gtest.h>

#include "Host/Config/GlobalSettings.h"
#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Source/FrontEnd/RoboticsPluginSettings.h"
#include "Tests/TestSupport/ScopedSettingsDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

const std::string blockName = "Kestrova::Robotics::RoboticsPluginSettings";

struct SettingsFixture : ::testing::Test
{
	Kestrova::Testing::ScopedSettingsDirectory settingsDirectory;

	/// Stores the values as if the settings dialog had saved them.
	static void storeFromDialog(double maxVelDegPerSec, double maxAccMmPerSecSq)
	{
		// Storing happens when this local goes out of scope at the end of the function.
		RoboticsPluginSettings settings;
		settings.maxVelDegPerSec.setValue(maxVelDegPerSec);
		settings.maxAccMmPerSecSq.setValue(maxAccMmPerSecSq);
	}
};

}  // namespace

TEST_F(SettingsFixture, DefaultsLabelsAndRateLimits)
{
	EXPECT_EQ(GlobalSettings::settingsName<RoboticsPluginSettings>(), blockName);
	RoboticsPluginSettings settings;
	// Rotational limits are the degree settings turned into radians; translational ones take the
	// millimetre settings as they are.
	const RateLimits limits = settings.hardRateLimits();
	EXPECT_EQ(limits.translationalVelocity, 50.0);
	EXPECT_EQ(limits.rotationalVelocity, 0.5235987755982988);
	EXPECT_EQ(limits.translationalAcceleration, 50.0);
	EXPECT_EQ(limits.rotationalAcceleration, 0.5235987755982988);

	Properties block;
	settings.configuration(&block);
	// Every parameter name sits under "Robotics/", in this order.
	EXPECT_EQ(block.paramNames(),
		(std::vector<std::string>{
			"Robotics/maxVelMmPerSec", "Robotics/maxVelDegPerSec", "Robotics/maxAccMmPerSecSq", "Robotics/maxAccDegPerSecSq"}));
	std::string label;
	ASSERT_TRUE(block.attribute("label", label));
	EXPECT_EQ(label, "Robotics");
	ASSERT_TRUE(block.paramAttribute("Robotics/maxVelMmPerSec", "label", label));
	EXPECT_EQ(label, "Max translational velocity (mm/s)");
	ASSERT_TRUE(block.paramAttribute("Robotics/maxVelDegPerSec", "label", label));
	EXPECT_EQ(label, "Max rotational velocity (deg/s)");
	settings.configuration(nullptr);
}

TEST_F(SettingsFixture, StoredLimitsAreLoadedAndThoseThatAreNotPositiveNumbersRefused)
{
	storeFromDialog(90.0, 75.0);
	{
		RoboticsPluginSettings settings;
		const RateLimits limits = settings.hardRateLimits();
		// 90 deg/s becomes π·90/180 ≈ 1.571 rad/s, while translational velocity keeps its default
		// of 50.
		EXPECT_EQ(limits.rotationalVelocity, 3.141592653589793 * 90.0 / 180.0);
		EXPECT_EQ(limits.translationalAcceleration, 75.0);
		EXPECT_EQ(limits.translationalVelocity, 50.0);
	}
	// Each refused text leaves the previously stored 75 in place and logs exactly one message
	// naming the key and the text.
	for (const char* refused : {"-5", "0", "nan", "inf", "-inf"})
	{
		Log::ScopedCapture capture;
		RoboticsPluginSettings settings;
		Properties given;
		given.setParam("Robotics/maxAccMmPerSecSq", std::string(refused));
		settings.configure(&given);
		EXPECT_EQ(settings.maxAccMmPerSecSq.value(), 75.0) << refused;
		EXPECT_EQ(capture->countContaining("The limit \"Robotics/maxAccMmPerSecSq\" must be a positive finite number; \"" +
					  std::string(refused) + "\" is refused"),
			1u)
			<< refused;
	}
}

// A short-lived reader (the motion panel makes one per use) must not write back
// the values it loaded over values saved meanwhile.
TEST_F(SettingsFixture, OnlyValuesChangedThroughAnInstanceAreStored)
{
	auto reader = std::make_unique<RoboticsPluginSettings>();
	// The reader loaded its values before this store; since it changed nothing, destroying it must
	// not overwrite 45 and 70 with what it loaded.
	storeFromDialog(45.0, 70.0);
	reader.reset();
	RoboticsPluginSettings afterReader;
	EXPECT_EQ(afterReader.maxVelDegPerSec.value(), 45.0);
	EXPECT_EQ(afterReader.maxAccMmPerSecSq.value(), 70.0);

	auto writer = std::make_unique<RoboticsPluginSettings>();
	writer->maxVelMmPerSec.setValue(120.0);
	storeFromDialog(10.0, 20.0);
	// The writer stores only maxVelMmPerSec, so the dialog's 10 and 20 survive next to its 120.
	writer.reset();
	RoboticsPluginSettings merged;
	EXPECT_EQ(merged.maxVelMmPerSec.value(), 120.0);
	EXPECT_EQ(merged.maxVelDegPerSec.value(), 10.0);
	EXPECT_EQ(merged.maxAccMmPerSecSq.value(), 20.0);
}
