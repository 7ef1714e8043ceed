/*
 * Checks the motion panel together with the goal and collision panels it is built with, all on one
 * PanelTestStream whose offered interfaces each test chooses. Tests set a goal through the goal
 * panel's widgets, press Go or call the motion panel's slots, then inspect what the stream
 * recorded. That record covers the motion generator the stream was handed, a point-to-point start
 * with its rate limits, the active controller configuration, and stop and recover calls. Tests
 * also check error lines in the motion panel's log category. Settings are written into a scoped
 * settings directory, so stored speed maxima reach panels built afterwards.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "Host/Config/GlobalSettings.h"
#include "Host/Core/Log.h"
#include "Host/Gui/PropertiesWidget.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationJointMotionGenerator.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Control/MotionGenerators/HoldJointPositionMotionGenerator.h"
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"
#include "Source/ControlPanels/RobotCollisionSubcontroller.h"
#include "Source/ControlPanels/RobotGoalSubcontroller.h"
#include "Source/ControlPanels/RobotMotionSubcontroller.h"
#include "Source/FrontEnd/RoboticsPluginSettings.h"
#include "Tests/Source/ControlPanels/PanelTestStream.h"
#include "Tests/Source/ControlPanels/PanelTestSupport.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"
#include "Tests/TestSupport/ScopedSettingsDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Robotics::Testing::PanelTestStream;

namespace {

// Ten degrees in radians, the rotational limit both point-to-point starts are expected to carry.
constexpr double tenDegrees = 0.17453292519943295;
const char* const logCategory = "RobotMotionSubcontroller";
// The error text expected whenever no interface can carry the chosen motion.
const char* const noCartesianMotions = "This robot doesn't support Cartesian linear motions";

/// One robot stream with its goal, collision and motion panels, as the stream manager builds them.
struct Panels
{
	// Builds in the order the motion panel needs: the stream first, published unless asked not to,
	// then the goal and collision panels, which the motion panel takes by pointer. The collision
	// panel gets the stream as its preset interface only when Collision is offered.
	explicit Panels(unsigned offers, std::shared_ptr<const RobotModel> model = nullptr, bool publish = true)
		: stream(offers, std::move(model))
	{
		if (publish)
			stream.publish();
		goal = std::make_unique<RobotGoalSubcontroller>(&stream, nullptr, nullptr, nullptr);
		collision = std::make_unique<RobotCollisionSubcontroller>(
			(offers & PanelTestStream::Collision) ? static_cast<CollisionDetectionPresetInterface*>(&stream) : nullptr);
		motion = std::make_unique<RobotMotionSubcontroller>(&stream, goal.get(), collision.get());
	}

	template <typename T>
	T* motionChild(const char* name) const
	{
		return motion->findChild<T*>(QString::fromLatin1(name));
	}
	template <typename T>
	T* goalChild(const char* name) const
	{
		return goal->findChild<T*>(QString::fromLatin1(name));
	}
	// Matches tabs by text; an unknown text leaves the current tab as it was.
	void chooseGoalTab(const char* text) const
	{
		auto* tabs = goalChild<QTabWidget>("tabWidget_goalType");
		for (int i = 0; i < tabs->count(); ++i)
			if (tabs->tabText(i) == text)
				tabs->setCurrentIndex(i);
	}
	// An ASSERT inside a void helper returns only from the helper, so the calling test goes on
	// after a disabled button.
	void go() const
	{
		auto* button = motionChild<QPushButton>("pushButton_execute");
		ASSERT_TRUE(button->isEnabled());
		QTest::mouseClick(button, Qt::LeftButton);
	}

	// Declared before the panels, so it is destroyed after all three panels.
	PanelTestStream stream;
	std::unique_ptr<RobotGoalSubcontroller> goal;
	std::unique_ptr<RobotCollisionSubcontroller> collision;
	std::unique_ptr<RobotMotionSubcontroller> motion;
};

// Exact comparison of all four limits, since the expected values are the ones the panel's defaults
// pass through.
bool sameLimits(const RateLimits& a, const RateLimits& b)
{
	return a.translationalVelocity == b.translationalVelocity && a.rotationalVelocity == b.rotationalVelocity &&
		a.translationalAcceleration == b.translationalAcceleration && a.rotationalAcceleration == b.rotationalAcceleration;
}

class RobotMotionSubcontrollerTest : public ::testing::Test
{
protected:
	// The settings directory is declared, and so set up, before the log capture.
	RobotMotionSubcontrollerTest() { Robotics::Testing::setUpPanelApplication(); }

	Kestrova::Testing::ScopedSettingsDirectory settings;
	Log::ScopedCapture log;
};

TEST_F(RobotMotionSubcontrollerTest, GoDispatchesEachGoalKindToTheFirstOfferedInterface)
{
	enum class Goal
	{
		Hold,
		HoldForTwoAndAHalf,
		CartesianTab,
		JointTab
	};
	enum class Start
	{
		None,
		HoldGenerator,
		CartesianPTP,
		CartesianGenerator,
		CartesianJointGenerator,
		JointGenerator,
		JointPTP
	};
	using S = PanelTestStream;
	struct Case
	{
		const char* name;
		Goal goal;
		unsigned offers;
		Start start;
		const char* message;
	};
	// Each row gives the goal kind, the interfaces offered and the expected start. A Cartesian
	// motion prefers point-to-point, then Cartesian streaming, then joint streaming. A joint
	// motion prefers joint streaming, then joint point-to-point. A hold needs joint streaming. A
	// joint motion with neither interface starts nothing and logs no error.
	const Case cases[] = {
		{"hold, joint streaming", Goal::Hold, S::JointStreaming | S::CartesianStreaming, Start::HoldGenerator, nullptr},
		{"hold for 2.5 s", Goal::HoldForTwoAndAHalf, S::JointStreaming, Start::HoldGenerator, nullptr},
		{"hold without joint streaming", Goal::Hold, S::CartesianStreaming | S::CartesianPTP | S::JointPTP, Start::None,
			noCartesianMotions},
		{"Cartesian, point-to-point first", Goal::CartesianTab,
			S::CartesianPTP | S::CartesianStreaming | S::JointStreaming | S::JointPTP, Start::CartesianPTP, nullptr},
		{"Cartesian, streaming second", Goal::CartesianTab, S::CartesianStreaming | S::JointStreaming, Start::CartesianGenerator,
			nullptr},
		{"Cartesian, joint streaming third", Goal::CartesianTab, S::JointStreaming | S::JointPTP, Start::CartesianJointGenerator,
			nullptr},
		{"Cartesian, none of the three", Goal::CartesianTab, S::JointPTP, Start::None, noCartesianMotions},
		{"joint, streaming first", Goal::JointTab, S::JointStreaming | S::JointPTP | S::CartesianPTP, Start::JointGenerator,
			nullptr},
		{"joint, point-to-point second", Goal::JointTab, S::JointPTP | S::CartesianStreaming, Start::JointPTP, nullptr},
		{"joint, neither", Goal::JointTab, S::CartesianStreaming | S::CartesianPTP, Start::None, nullptr},
	};

	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		log->clear();
		// Status is always added so that the Go button can be enabled.
		Panels panels(c.offers | S::Status);
		auto* interpolation = panels.motionChild<QTabWidget>("tabWidget_interp");
		switch (c.goal)
		{
			case Goal::Hold: panels.chooseGoalTab("Hold"); break;
			case Goal::HoldForTwoAndAHalf:
				panels.chooseGoalTab("Hold");
				panels.goalChild<QCheckBox>("checkBox_holdPositionLimitedDuration")->setChecked(true);
				panels.goalChild<QDoubleSpinBox>("doubleSpinBox_holdPositionDurationSec")->setValue(2.5);
				break;
			// The goal tab is of the other kind than the motion, so a correct start shows dispatch
			// follows the interpolation tab: index 0 Cartesian, index 1 joint.
			case Goal::CartesianTab:
				panels.chooseGoalTab("Joint Position");
				// A stream without any Cartesian means offers no Cartesian tab; the call still dispatches by the tab.
				interpolation->setTabEnabled(0, true);
				interpolation->setCurrentIndex(0);
				break;
			case Goal::JointTab:
				panels.chooseGoalTab("Cartesian Position");
				interpolation->setCurrentIndex(1);
				break;
		}
		const auto motionGoal = panels.goal->currentMotionGoal();
		ASSERT_TRUE(motionGoal);
		panels.go();

		const PanelTestStream& stream = panels.stream;
		// Read after Go, so null when no joint generator was handed to the stream.
		const auto* jointGenerator = stream.jointGenerator.get();
		switch (c.start)
		{
			case Start::None:
				EXPECT_FALSE(
					stream.jointGenerator || stream.cartesianGenerator || stream.jointPTPStart || stream.cartesianPTPStart);
				EXPECT_FALSE(panels.motion->lastMotionResult());
				break;
			case Start::HoldGenerator: EXPECT_TRUE(dynamic_cast<const HoldJointPositionMotionGenerator*>(jointGenerator)); break;
			case Start::JointGenerator: EXPECT_TRUE(dynamic_cast<const JointPositionMotionGenerator*>(jointGenerator)); break;
			case Start::CartesianJointGenerator:
				EXPECT_TRUE(dynamic_cast<const CartesianInterpolationJointMotionGenerator*>(jointGenerator));
				break;
			case Start::CartesianGenerator:
				EXPECT_TRUE(dynamic_cast<const CartesianInterpolationMotionGenerator*>(stream.cartesianGenerator.get()));
				break;
			case Start::CartesianPTP:
				ASSERT_TRUE(stream.cartesianPTPStart);
				EXPECT_TRUE(stream.cartesianPTPStart->first.isApprox(motionGoal->world_T_endpoint, 1e-12));
				// The panel's untouched spin boxes give both point-to-point starts the same
				// limits.
				EXPECT_TRUE(sameLimits(stream.cartesianPTPStart->second, RateLimits{50.0, tenDegrees, 50.0, tenDegrees}));
				break;
			case Start::JointPTP:
				ASSERT_TRUE(stream.jointPTPStart);
				EXPECT_EQ(stream.jointPTPStart->first, motionGoal->jointPositions);
				EXPECT_TRUE(sameLimits(stream.jointPTPStart->second, RateLimits{50.0, tenDegrees, 50.0, tenDegrees}));
				break;
		}
		// Every start leaves a motion result on the panel.
		if (c.start != Start::None)
		{
			EXPECT_TRUE(panels.motion->lastMotionResult());
		}
		const auto errors = log->texts(Log::Error, logCategory);
		if (c.message)
		{
			EXPECT_EQ(errors, std::vector<std::string>{c.message});
		}
		else
		{
			// The message after << is streamed only when the expectation fails, so front() runs
			// only when errors holds something.
			EXPECT_TRUE(errors.empty()) << errors.front();
		}
	}
}

TEST_F(RobotMotionSubcontrollerTest, GoUsesTheChosenControllerWithItsEditedParametersEvenWithoutRobotState)
{
	// Nothing is published, so Go has no robot state to plan from.
	Panels panels(PanelTestStream::Status | PanelTestStream::JointStreaming | PanelTestStream::Controllers,
		/*model*/ nullptr, /*publish*/ false);
	PanelTestStream& stream = panels.stream;
	ControllerConfiguration stiff{"Stiff", true, Properties()};
	stiff.parameters.setParam("Stiffness", 100);
	ControllerConfiguration soft{"Soft", false, Properties()};
	soft.parameters.setParam("Stiffness", 10);
	// Configurations are set after the panels were built, so the control-method tabs must be
	// populated explicitly.
	stream.configurations = {stiff, soft};
	stream.activeConfiguration = stiff;
	auto* tabs = panels.motionChild<QTabWidget>("tabWidget_controlMethod");
	// Built while the stream offered no configuration: the group is there, with no tab.
	EXPECT_FALSE(panels.motionChild<QGroupBox>("groupBox_controlMethod")->isHidden());
	EXPECT_EQ(tabs->count(), 0);
	// Builds one tab per offered configuration in offer order: Stiff, then Soft.
	panels.motion->populateControllerWidgets();
	ASSERT_EQ(tabs->count(), 2);
	EXPECT_EQ(tabs->tabText(1), "Soft");
	tabs->setCurrentIndex(1);
	auto* editor = tabs->currentWidget()->findChild<PropertiesWidget*>();
	ASSERT_TRUE(editor);
	auto* field = qobject_cast<QLineEdit*>(editor->editor("Stiffness"));
	ASSERT_TRUE(field);
	// The edited value, 25, is expected to replace Soft's stored 10.
	field->setText("25");

	// Go activates the selected tab's configuration with its edited parameters even though the
	// motion then fails for want of robot state.
	panels.go();

	EXPECT_TRUE(log->contains(Log::Error, logCategory, "No robot state available"));
	EXPECT_FALSE(stream.jointGenerator);
	EXPECT_EQ(stream.activeConfiguration.name, "Soft");
	EXPECT_FALSE(stream.activeConfiguration.native);
	int stiffness = 0;
	EXPECT_TRUE(stream.activeConfiguration.parameters.param("Stiffness", stiffness));
	EXPECT_EQ(stiffness, 25);

	// A tab that names no offered configuration leaves the active one as it is.
	tabs->setTabText(0, "Unknown");
	tabs->setCurrentIndex(0);
	panels.go();
	EXPECT_EQ(stream.activeConfiguration.name, "Soft");
}

TEST_F(RobotMotionSubcontrollerTest, StatusLabelAndButtonsFollowTheStatusInterface)
{
	struct Case
	{
		bool canStart, moving, error;
		const char* text;
		const char* colour;
	};
	Panels panels(PanelTestStream::Status | PanelTestStream::JointStreaming);
	auto* label = panels.motionChild<QLabel>("label_status");
	// The last case sets all three flags and still reads Ready, so canStart is checked first.
	for (const Case& c : {Case{true, false, false, "Ready", "green"}, Case{false, true, false, "Moving", "blue"},
			 Case{false, false, true, "Error", "red"}, Case{false, false, false, "Not Enabled", "gray"},
			 Case{true, true, true, "Ready", "green"}})
	{
		SCOPED_TRACE(c.text);
		panels.stream.canStart = c.canStart;
		panels.stream.moving = c.moving;
		panels.stream.error = c.error;
		// updateGUI reads the three flags from the stream and sets the label and the buttons from
		// them.
		panels.motion->updateGUI();
		EXPECT_EQ(label->text(), c.text);
		EXPECT_EQ(label->styleSheet(), QString("QLabel { background-color : %1; }").arg(c.colour));
		EXPECT_EQ(panels.motionChild<QPushButton>("pushButton_execute")->isEnabled(), c.canStart);
		EXPECT_EQ(panels.motionChild<QPushButton>("pushButton_stop")->isEnabled(), c.moving);
		EXPECT_EQ(panels.motionChild<QPushButton>("pushButton_clearErrors")->isEnabled(), c.error);
	}

	// Stop is enabled only while moving and Clear Errors only on error, so each flag is set before
	// its click.
	panels.stream.moving = true;
	panels.motion->updateGUI();
	QTest::mouseClick(panels.motionChild<QPushButton>("pushButton_stop"), Qt::LeftButton);
	EXPECT_EQ(panels.stream.stopCalls, 1);
	panels.stream.error = true;
	panels.motion->updateGUI();
	QTest::mouseClick(panels.motionChild<QPushButton>("pushButton_clearErrors"), Qt::LeftButton);
	EXPECT_EQ(panels.stream.recoverCalls, 1);

	// Without Status, neither Go nor Stop is enabled, the label stays at Ready, and the
	// control-method group and the collision panel are hidden.
	Panels withoutStatus(PanelTestStream::JointStreaming);
	EXPECT_FALSE(withoutStatus.motionChild<QPushButton>("pushButton_execute")->isEnabled());
	EXPECT_FALSE(withoutStatus.motionChild<QPushButton>("pushButton_stop")->isEnabled());
	EXPECT_EQ(withoutStatus.motionChild<QLabel>("label_status")->text(), "Ready");
	EXPECT_TRUE(withoutStatus.motionChild<QGroupBox>("groupBox_controlMethod")->isHidden());
	EXPECT_TRUE(withoutStatus.collision->isHidden());
	EXPECT_TRUE(withoutStatus.motionChild<QPushButton>("pushButton_setJointPosition")->isHidden())
		<< "only a simulated robot can be set";
}

TEST_F(RobotMotionSubcontrollerTest, SpeedMaximaComeFromTheSettingsAndUnusableSettingsKeepPositiveMaxima)
{
	struct Case
	{
		double storedDegPerSec;
		double expectedMaximum;
	};
	// A stored 5 becomes the maximum, and the value is clamped to min(10, 5) = 5. Zero or a
	// negative value leaves a maximum of 30 and the value at 10.
	for (const Case& c : {Case{5.0, 5.0}, Case{0.0, 30.0}, Case{-3.0, 30.0}})
	{
		SCOPED_TRACE(c.storedDegPerSec);
		{
			RoboticsPluginSettings stored;
			stored.maxVelDegPerSec.setValue(c.storedDegPerSec);
			GlobalSettings::store(GlobalSettings::settingsName<RoboticsPluginSettings>(), stored);
		}
		Panels panels(PanelTestStream::Status | PanelTestStream::JointStreaming);
		for (const char* box : {"doubleSpinBox_cart_speed_degPerSec", "doubleSpinBox_joint_speed_degPerSec"})
		{
			auto* speed = panels.motionChild<QDoubleSpinBox>(box);
			EXPECT_EQ(speed->maximum(), c.expectedMaximum) << box;
			EXPECT_EQ(speed->value(), std::min(10.0, c.expectedMaximum)) << box;
		}
		EXPECT_EQ(panels.motionChild<QDoubleSpinBox>("doubleSpinBox_joint_speed_mmPerSec")->maximum(), 99.99);
		// Whatever is stored, the rotational velocity handed to the stream stays positive.
		EXPECT_GT(panels.stream.rateLimits.rotationalVelocity, 0.0);
	}
}

TEST_F(RobotMotionSubcontrollerTest, ZeroSpeedOrAccelerationStartsNoMotionAndSaysWhy)
{
	Panels panels(PanelTestStream::Status | PanelTestStream::JointStreaming | PanelTestStream::CartesianStreaming);
	panels.motionChild<QTabWidget>("tabWidget_interp")->setCurrentIndex(1);
	// Zero joint acceleration: Go starts nothing and logs one error.
	panels.motionChild<QDoubleSpinBox>("doubleSpinBox_joint_acc_degPerSecSq")->setValue(0.0);
	panels.go();
	EXPECT_FALSE(panels.stream.jointGenerator);
	ASSERT_EQ(log->texts(Log::Error, logCategory).size(), 1u);

	// The Panda has no prismatic joint, so the millimetre limits of the joint tab do not matter.
	panels.motionChild<QDoubleSpinBox>("doubleSpinBox_joint_acc_degPerSecSq")->setValue(10.0);
	panels.motionChild<QDoubleSpinBox>("doubleSpinBox_joint_speed_mmPerSec")->setValue(0.0);
	panels.go();
	EXPECT_TRUE(panels.stream.jointGenerator);

	// Zero Cartesian speed in millimetres starts nothing and logs a second error.
	panels.motionChild<QTabWidget>("tabWidget_interp")->setCurrentIndex(0);
	panels.motionChild<QDoubleSpinBox>("doubleSpinBox_cart_speed_mmPerSec")->setValue(0.0);
	panels.go();
	EXPECT_FALSE(panels.stream.cartesianGenerator);
	EXPECT_EQ(log->texts(Log::Error, logCategory).size(), 2u);
}

TEST_F(RobotMotionSubcontrollerTest, GripperGroupHasNoCartesianTab)
{
	Panels panels(PanelTestStream::Status | PanelTestStream::JointStreaming | PanelTestStream::CartesianStreaming,
		Robotics::Testing::pandaHandModel());
	auto* interpolation = panels.motionChild<QTabWidget>("tabWidget_interp");
	auto* groups = panels.goalChild<QComboBox>("comboBox_group");
	// The gripper's group disables only the Cartesian tab; the arm's group enables it again.
	EXPECT_TRUE(interpolation->isTabEnabled(0));
	groups->setCurrentText("hand");
	EXPECT_FALSE(interpolation->isTabEnabled(0));
	EXPECT_TRUE(interpolation->isTabEnabled(1));
	groups->setCurrentText("panda_manipulator");
	EXPECT_TRUE(interpolation->isTabEnabled(0));

	// Cartesian point-to-point alone enables the Cartesian tab; joint point-to-point alone does
	// not.
	Panels pointToPointOnly(PanelTestStream::Status | PanelTestStream::JointPTP | PanelTestStream::CartesianPTP);
	EXPECT_TRUE(pointToPointOnly.motionChild<QTabWidget>("tabWidget_interp")->isTabEnabled(0));
	Panels jointPointToPointOnly(PanelTestStream::Status | PanelTestStream::JointPTP);
	EXPECT_FALSE(jointPointToPointOnly.motionChild<QTabWidget>("tabWidget_interp")->isTabEnabled(0));
}

TEST_F(RobotMotionSubcontrollerTest, WithoutRobotNothingStarts)
{
	Panels panels(PanelTestStream::Status | PanelTestStream::JointStreaming | PanelTestStream::WithoutRobot, nullptr, false);
	// Without a robot the Cartesian tab stays disabled.
	EXPECT_FALSE(panels.motionChild<QTabWidget>("tabWidget_interp")->isTabEnabled(0));
	panels.go();
	EXPECT_TRUE(log->contains(Log::Error, logCategory, "No robot state available"));
	// Setting joint positions is refused on a stream that is not simulated, and no generator is
	// started.
	panels.motion->onSetJointPositions();
	EXPECT_TRUE(log->contains(Log::Error, logCategory, "This is not a simulated stream, can't set joint positions"));
	EXPECT_FALSE(panels.stream.jointGenerator);
}

TEST_F(RobotMotionSubcontrollerTest, CartesianMotionOnlyForAGoalPoseOfTheEffector)
{
	// The goal's pose is that of "m_tip" (the first name), while a Cartesian motion moves the effector "z_tip".
	Panels panels(PanelTestStream::Status | PanelTestStream::CartesianStreaming | PanelTestStream::JointStreaming,
		Robotics::Testing::forkedModel());
	// The Cartesian tab refuses the goal with one message and starts no generator of either kind.
	panels.motionChild<QTabWidget>("tabWidget_interp")->setCurrentIndex(0);
	panels.go();
	EXPECT_FALSE(panels.stream.cartesianGenerator);
	EXPECT_FALSE(panels.stream.jointGenerator);
	EXPECT_EQ(log->countContaining("not to the effector z_tip"), 1u);

	// The same goal on the joint tab starts a joint generator, which needs no effector pose.
	panels.motionChild<QTabWidget>("tabWidget_interp")->setCurrentIndex(1);
	panels.go();
	EXPECT_TRUE(dynamic_cast<JointPositionMotionGenerator*>(panels.stream.jointGenerator.get()));
}

}  // namespace
