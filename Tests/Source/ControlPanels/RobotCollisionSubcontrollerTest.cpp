/*
 * Tests the collision panel against a fake interface that records each activation and accepts or
 * refuses it depending on a flag. The cases check that the panel opens on the robot's active
 * preset without activating anything. They also check that the robot changes only on Apply or
 * through setCollisionMode and onChooseCollisionSetting. The mapping between texts and presets is
 * covered, with Careful as the fallback, and refusals and a missing interface must be logged while
 * the robot's setting stays as it was. The fixture creates the Qt application before any widget is
 * made and captures the log for each test.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "Host/Core/Log.h"
#include "Source/ControlPanels/RobotCollisionSubcontroller.h"
#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

/// A robot's collision setting that records each activation and takes it or refuses it.
class FakeCollisionInterface : public CollisionDetectionPresetInterface
{
public:
	bool activateCollisionPresetImpl(CollisionDetectionPreset preset) override
	{
		// Every attempt is recorded, whether it is accepted or not.
		activated.push_back(preset);
		return accept;
	}

	bool accept = true;
	std::vector<CollisionDetectionPreset> activated;
};

class RobotCollisionSubcontrollerTest : public ::testing::Test
{
protected:
	// Runs before the members and each test body, so widgets always have an application.
	RobotCollisionSubcontrollerTest() { Testing::qtApplication(); }

	Log::ScopedCapture log;
	FakeCollisionInterface robot;
};

TEST_F(RobotCollisionSubcontrollerTest, OpensOnTheRobotsPresetAndAppliesOnlyOnApply)
{
	struct Case
	{
		CollisionDetectionPreset active;
		const char* shown;
	};
	for (const Case& c : {Case{CollisionDetectionPreset::Compliant, "Compliant"}, Case{CollisionDetectionPreset::Off, "Off"},
			 Case{CollisionDetectionPreset::Careful, "Careful"}})
	{
		FakeCollisionInterface robotInState;
		// Sets the starting preset through the public call, then clears the record so that only
		// the panel's own activations are counted.
		ASSERT_TRUE(robotInState.activateCollisionPreset(c.active));
		robotInState.activated.clear();
		RobotCollisionSubcontroller panel(&robotInState);
		EXPECT_EQ(panel.comboBox()->currentText().toStdString(), c.shown);
		EXPECT_TRUE(robotInState.activated.empty());
	}

	RobotCollisionSubcontroller panel(&robot);
	panel.comboBox()->setCurrentText("Careful");
	EXPECT_TRUE(robot.activated.empty()) << "choosing alone changes nothing on the robot";
	panel.comboBox()->setCurrentText("Off");
	QTest::mouseClick(panel.applyButton(), Qt::LeftButton);
	ASSERT_EQ(robot.activated.size(), 1u);
	EXPECT_EQ(robot.activated.back(), CollisionDetectionPreset::Off);
	// An accepted activation becomes the robot's active setting.
	EXPECT_EQ(robot.activeCollisionSetting(), CollisionDetectionPreset::Off);

	// Unlike choosing in the combo box, this call both shows the mode and activates it at once.
	panel.setCollisionMode(CollisionDetectionPreset::Compliant);
	EXPECT_EQ(panel.comboBox()->currentText(), "Compliant");
	EXPECT_EQ(robot.activeCollisionSetting(), CollisionDetectionPreset::Compliant);
}

TEST_F(RobotCollisionSubcontrollerTest, TextsMapToPresetsWithCarefulForAnythingElse)
{
	struct Case
	{
		const char* text;
		CollisionDetectionPreset preset;
	};
	for (const Case& c : {Case{"Off", CollisionDetectionPreset::Off}, Case{"Careful", CollisionDetectionPreset::Careful},
			 Case{"Compliant", CollisionDetectionPreset::Compliant}, Case{"careful", CollisionDetectionPreset::Careful},
			 Case{"OFF", CollisionDetectionPreset::Careful}, Case{"", CollisionDetectionPreset::Careful}})
	{
		// Matching is case-sensitive: "careful", "OFF" and the empty text all fall back to
		// Careful, both when mapped and when applied.
		SCOPED_TRACE(c.text);
		EXPECT_EQ(RobotCollisionSubcontroller::string2CollisionMode(c.text), c.preset);
		RobotCollisionSubcontroller panel(&robot);
		panel.onChooseCollisionSetting(c.text);
		EXPECT_EQ(robot.activeCollisionSetting(), c.preset);
	}
	// A preset value outside the three tested ones also turns into the text "Careful".
	EXPECT_EQ(RobotCollisionSubcontroller::collisionMode2String(static_cast<CollisionDetectionPreset>(7)), "Careful");
}

TEST_F(RobotCollisionSubcontrollerTest, RefusedActivationAndMissingInterfaceAreLoggedAndChangeNothing)
{
	robot.accept = false;
	RobotCollisionSubcontroller panel(&robot);
	panel.comboBox()->setCurrentText("Compliant");
	QTest::mouseClick(panel.applyButton(), Qt::LeftButton);
	EXPECT_TRUE(log->contains(Log::Error, "", "Could not set chosen collision preset Compliant"));
	// The refused activation leaves the fake's starting setting, Off, while the combo box keeps
	// showing the choice.
	EXPECT_EQ(robot.activeCollisionSetting(), CollisionDetectionPreset::Off);
	EXPECT_EQ(panel.comboBox()->currentText(), "Compliant");

	RobotCollisionSubcontroller without(nullptr);
	// With no interface the combo box shows "Off", and Apply only logs an error.
	EXPECT_EQ(without.comboBox()->currentText(), "Off");
	QTest::mouseClick(without.applyButton(), Qt::LeftButton);
	EXPECT_TRUE(log->contains(Log::Error, "", "No collision interface provided"));
}

}  // namespace
