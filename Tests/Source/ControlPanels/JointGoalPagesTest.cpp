/*
 * Tests the robot panels' goal pages against a Panda-with-hand model. The joint page is checked
 * for its rows, units and published goals, for how the wheel and the active group affect its rows,
 * and for showing goals set from outside. The group-state page is checked for turning named states
 * into whole joint goals. Both pages are checked for binding through init once and only to a
 * robot, and all goal pages are rendered side by side. The PandaGoal fixture creates a robot
 * instance with the arm group active and a goal visualization holding a fixed nine-value goal;
 * each page binds to that visualization. Emitted goals are collected by connecting to the pages'
 * signals.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Host/Core/Log.h"
#include "Host/Gui/DarkTheme.h"
#include "Source/ControlPanels/CartesianGoalSubcontroller.h"
#include "Source/ControlPanels/DisplacementGoalSubcontroller.h"
#include "Source/ControlPanels/GroupStateSubcontroller.h"
#include "Source/ControlPanels/JointGoalSubcontroller.h"
#include "Source/ControlPanels/JointSliderWidget.h"
#include "Source/ControlPanels/RobotGuiPropsSubcontroller.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Visualization/GoalStateVisualization.h"

#include "Tests/Source/Runtime/RuntimeFixtures.h"
#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// Count of arm joints, used with head() to compare just the arm part of a goal.
const Eigen::Index arm = 7;
/// The Panda hand's tree joints: seven arm joints, then finger 1 and finger 2,
/// which mimics finger 1.
const Eigen::Index finger1 = 7;
const Eigen::Index finger2 = 8;

/// The simulated Panda with hand as the goal robot, its goal at a known state.
class PandaGoal : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The Qt application must exist before any widget is created.
		Kestrova::Testing::qtApplication();
		instance = std::make_shared<RobotInstance>(Robotics::Testing::pandaHandModel());
		// The arm group is active from the start, so only the seven arm rows begin enabled.
		instance->setActiveGroup("panda_manipulator", nullptr);
		visualization = std::make_unique<GoalStateVisualization>(instance, nullptr);
		JointState joints;
		joints.position.measured = goal;
		visualization->setGoalState(RobotState(instance, joints));
	}

	// Seven arm values in radians, then each finger at 10 in model millimetres. For example,
	// 0.1234 rad is 7.07 degrees, shown as 7, and 0.8 rad is 45.84 degrees, shown as 46.
	Eigen::VectorXd goal = (Eigen::VectorXd(9) << 0.1234, -0.5, 0.2, -2.0, 0.1, 1.5, 0.8, 10.0, 10.0).finished();
	std::shared_ptr<RobotInstance> instance;
	std::unique_ptr<GoalStateVisualization> visualization;
};

// Collects each row's enabled flag in row order, for comparing against an expected pattern.
std::vector<bool> enabledRows(const JointGoalSubcontroller& page)
{
	std::vector<bool> enabled;
	for (const auto& row : page.rows())
		enabled.push_back(row->isEnabled());
	return enabled;
}

}  // namespace

TEST_F(PandaGoal, JointPageHasOneRowPerJointAndPublishesTheWholeGoal)
{
	JointGoalSubcontroller page;
	ASSERT_TRUE(page.init(visualization.get()));
	ASSERT_EQ(page.rows().size(), 9u);
	// Row i shows joint i, so rows follow the model's joint order.
	for (int i = 0; i < 9; ++i)
		EXPECT_EQ(page.rows()[i]->jointID(), i);
	EXPECT_EQ(page.rows()[0]->findChild<QLabel*>("label_jointName")->text(), "panda_joint1 (deg)");
	EXPECT_EQ(page.rows()[finger1]->findChild<QLabel*>("label_jointName")->text(), "panda_finger_joint1 (mm)");
	// 0.1234 rad shows as 7 whole degrees.
	EXPECT_EQ(page.rows()[0]->findChild<QDoubleSpinBox*>("doubleSpinBox")->value(), 7.0);

	std::vector<JointPosition> published;
	page.jointGoalChanged.connect([&](JointPosition q) { published.push_back(q); });
	// Each setValue emits one goal, so two edits give two published goals; the last one carries
	// both edits.
	page.rows()[3]->findChild<QDoubleSpinBox*>("doubleSpinBox")->setValue(-45.0);
	page.rows()[finger1]->findChild<QDoubleSpinBox*>("doubleSpinBox")->setValue(30.0);
	ASSERT_EQ(published.size(), 2u);
	const JointPosition& q = published.back();
	ASSERT_EQ(q.size(), 9);
	// -45 degrees becomes -0.7854 rad in the published goal.
	EXPECT_DOUBLE_EQ(q[3], -45.0 * M_PI / 180.0);
	// Every other joint as its row shows it: whole degrees, whole millimetres.
	EXPECT_DOUBLE_EQ(q[0], 7.0 * M_PI / 180.0);
	EXPECT_DOUBLE_EQ(q[6], 46.0 * M_PI / 180.0);
	// Finger values are published as entered, in millimetres, with no conversion.
	EXPECT_EQ(q[finger1], 30.0);
	EXPECT_EQ(q[finger2], 30.0) << "the mimic joint takes the value of the joint it mimics";
}

TEST_F(PandaGoal, AWheelTurnedOverARowChangesTheGoalOnlyWhenTheRowHasTheFocus)
{
	// The window owns the layout, the page and the button through Qt parenting, and deletes them
	// with itself.
	QWidget window;
	auto* layout = new QVBoxLayout(&window);
	auto* page = new JointGoalSubcontroller();
	auto* elsewhere = new QPushButton("elsewhere");
	layout->addWidget(page);
	layout->addWidget(elsewhere);
	ASSERT_TRUE(page->init(visualization.get()));
	window.show();
	QApplication::setActiveWindow(&window);
	// Focus can be given only inside an active window, so the later setFocus and hasFocus checks
	// depend on this wait.
	ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
	std::vector<JointPosition> published;
	page->jointGoalChanged.connect([&](JointPosition q) { published.push_back(q); });

	auto turnWheelOver = [](QWidget* control) {
		const QPoint inside = control->rect().center();
		// An angle delta of (0, 120) is one ordinary wheel notch up.
		QWheelEvent wheel(QPointF(inside), QPointF(control->mapToGlobal(inside)), QPoint(), QPoint(0, 120), Qt::NoButton,
			Qt::NoModifier, Qt::NoScrollPhase, false);
		QApplication::sendEvent(control, &wheel);
		// The accepted flag tells whether the control consumed the wheel or left it to its
		// parents.
		return wheel.isAccepted();
	};
	QWidget* row = page->rows()[3].get();
	auto* slider = row->findChild<QSlider*>("horizontalSlider");
	auto* spinBox = row->findChild<QDoubleSpinBox*>("doubleSpinBox");
	ASSERT_TRUE(slider && spinBox);
	// Focus is put elsewhere, so neither the slider nor the spin box has it.
	elsewhere->setFocus();
	for (QWidget* control : {static_cast<QWidget*>(slider), static_cast<QWidget*>(spinBox)})
	{
		// An ignored wheel propagates up to the page, which can then scroll instead of changing a
		// value.
		EXPECT_FALSE(turnWheelOver(control)) << "left to the page, which scrolls";
		EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus) << "the wheel does not take the focus either";
	}
	EXPECT_TRUE(published.empty());

	// With focus on the slider, the same wheel event now moves it and emits exactly one goal.
	slider->setFocus();
	ASSERT_TRUE(slider->hasFocus());
	turnWheelOver(slider);
	EXPECT_EQ(published.size(), 1u) << "a focused slider follows the wheel";
}

TEST_F(PandaGoal, RowsOutsideTheActiveGroupAndMimicRowsAreDisabled)
{
	JointGoalSubcontroller page;
	ASSERT_TRUE(page.init(visualization.get()));
	// Arm group active: the seven arm rows are enabled and both finger rows are disabled.
	std::vector<bool> armOnly(9, true);
	armOnly[finger1] = armOnly[finger2] = false;
	EXPECT_EQ(enabledRows(page), armOnly);

	// Once the hand is active, only finger1 is enabled, since finger2 only mimics it.
	ASSERT_TRUE(instance->setActiveGroup("hand", nullptr));
	std::vector<bool> handOnly(9, false);
	handOnly[finger1] = true;
	EXPECT_EQ(enabledRows(page), handOnly);

	// A smaller group leaves the other joints' values in the published goal.
	std::vector<JointPosition> published;
	page.jointGoalChanged.connect([&](JointPosition q) { published.push_back(q); });
	page.rows()[finger1]->findChild<QDoubleSpinBox*>("doubleSpinBox")->setValue(20.0);
	ASSERT_EQ(published.size(), 1u);
	// Joint 3 is outside the hand group, yet the published goal still carries the value its
	// disabled row holds.
	EXPECT_DOUBLE_EQ(published[0][3], page.rows()[3]->value());
}

TEST_F(PandaGoal, JointGoalsFromOutsideAreShownWithoutPublishing)
{
	JointGoalSubcontroller page;
	ASSERT_TRUE(page.init(visualization.get()));
	int published = 0;
	page.jointGoalChanged.connect([&](JointPosition) { ++published; });

	// Twelve values for nine joints: rows take their values, and nothing is published.
	page.setJointGoal(Eigen::VectorXd::Constant(12, 0.5));
	// 0.5 rad shows as 29 whole degrees (joint 4's range ends below 0).
	for (Eigen::Index i : {0, 1, 2, 4, 5, 6})
		EXPECT_EQ(page.rows()[i]->findChild<QDoubleSpinBox*>("doubleSpinBox")->value(), 29.0) << i;
	// 0.5 mm rounds up to 1 at whole millimetres.
	EXPECT_EQ(page.rows()[finger1]->findChild<QDoubleSpinBox*>("doubleSpinBox")->value(), 1.0) << "0.5 mm at whole millimetres";
	// A two-value goal changes only rows 0 and 1: -0.2 rad is -11.46 degrees, shown as -11, and
	// 0.3 rad is 17.19 degrees, shown as 17. Row 2 keeps its earlier 29.
	page.setJointGoal((Eigen::VectorXd(2) << -0.2, 0.3).finished());
	EXPECT_EQ(page.rows()[0]->findChild<QDoubleSpinBox*>("doubleSpinBox")->value(), -11.0);
	EXPECT_EQ(page.rows()[1]->findChild<QDoubleSpinBox*>("doubleSpinBox")->value(), 17.0);
	EXPECT_EQ(page.rows()[2]->findChild<QDoubleSpinBox*>("doubleSpinBox")->value(), 29.0);
	EXPECT_EQ(published, 0);
}

TEST_F(PandaGoal, PagesBindOnceAndOnlyToAGoalRobot)
{
	Log::ScopedCapture log(Log::Debug);
	JointGoalSubcontroller joints;
	GroupStateSubcontroller states;
	EXPECT_FALSE(joints.init(nullptr));
	EXPECT_FALSE(states.init(nullptr));
	GoalStateVisualization withoutRobot(nullptr, nullptr);
	EXPECT_FALSE(joints.init(&withoutRobot));
	EXPECT_TRUE(joints.rows().empty());
	// The joint page fails twice, once for null and once for a visualization without a robot,
	// logging "Invalid goal" each time; the state page fails only for null.
	EXPECT_EQ(log->texts(Log::Error, "JointGoalSubcontroller"), (std::vector<std::string>{"Invalid goal", "Invalid goal"}));
	EXPECT_EQ(log->texts(Log::Error, "GroupStateSubcontroller"), (std::vector<std::string>{"Invalid goal"}));

	ASSERT_TRUE(joints.init(visualization.get()));
	ASSERT_TRUE(states.init(visualization.get()));
	// A second init is refused even with the same visualization, and the rows stay at nine instead
	// of doubling.
	EXPECT_FALSE(joints.init(visualization.get()));
	EXPECT_FALSE(states.init(visualization.get()));
	EXPECT_TRUE(log->contains(Log::Error, "JointGoalSubcontroller", "Already initialized"));
	EXPECT_TRUE(log->contains(Log::Error, "GroupStateSubcontroller", "Already initialized"));
	EXPECT_EQ(joints.rows().size(), 9u);

	// Unbound, "Set as Goal" does nothing.
	GroupStateSubcontroller unbound;
	int emitted = 0;
	unbound.jointGoalSelected.connect([&](Eigen::VectorXd) { ++emitted; });
	unbound.goToGroupState();
	EXPECT_EQ(emitted, 0);
}

TEST_F(PandaGoal, GroupStatesBecomeWholeJointGoalsInModelUnits)
{
	GroupStateSubcontroller page;
	ASSERT_TRUE(page.init(visualization.get()));
	auto* combo = page.findChild<QComboBox*>("comboBox");
	auto* setAsGoal = page.findChild<QPushButton*>("pushButton");
	ASSERT_TRUE(combo && setAsGoal);
	// The arm group's named states are listed in this order.
	EXPECT_EQ(combo->count(), 2);
	EXPECT_EQ(combo->itemText(0), "ready");
	EXPECT_EQ(combo->itemText(1), "extended");

	std::vector<Eigen::VectorXd> goals;
	page.jointGoalSelected.connect([&](Eigen::VectorXd q) { goals.push_back(q); });
	combo->setCurrentIndex(1);
	setAsGoal->click();
	ASSERT_EQ(goals.size(), 1u);
	Eigen::VectorXd extended = goal;
	// The extended state's arm values; pi/2 and pi/4 are written out to twelve places. The finger
	// values stay at 10.
	extended.head(arm) << 0, 0, 0, -0.1, 0, 1.570796326795, 0.785398163397;
	EXPECT_EQ(goals[0], extended) << "the fingers stay where the goal has them";

	// The hand's "open" state is 0.035 m per finger: 35 mm in the model.
	ASSERT_TRUE(instance->setActiveGroup("hand", nullptr));
	// Changing the active group refills the list with that group's states, so "open" now comes
	// first.
	ASSERT_EQ(combo->itemText(0), "open");
	combo->setCurrentIndex(0);
	setAsGoal->click();
	ASSERT_EQ(goals.size(), 2u);
	EXPECT_DOUBLE_EQ(goals[1][finger1], 35.0);
	EXPECT_DOUBLE_EQ(goals[1][finger2], 35.0);
	// Exact equality: the arm values are copied from the goal, not recomputed.
	EXPECT_EQ(goals[1].head(arm), goal.head(arm)) << "the arm stays where the goal has it";
}

TEST_F(PandaGoal, AStateTheActiveGroupDoesNotHaveIsRefused)
{
	Log::ScopedCapture log(Log::Debug);
	GroupStateSubcontroller page;
	ASSERT_TRUE(page.init(visualization.get()));
	auto* combo = page.findChild<QComboBox*>("comboBox");
	int emitted = 0;
	page.jointGoalSelected.connect([&](Eigen::VectorXd) { ++emitted; });

	// "open" belongs to the hand, not to the arm group now active.
	combo->addItem("open");
	combo->setCurrentText("open");
	page.findChild<QPushButton*>("pushButton")->click();
	EXPECT_EQ(emitted, 0);
	// The unknown state is logged once as an error and no goal is emitted.
	EXPECT_EQ(log->texts(Log::Error, "GroupStateSubcontroller"), (std::vector<std::string>{"Invalid state selected"}));
}

TEST_F(PandaGoal, PagesRenderSideBySide)
{
	// The goal pages as the goal panel's tabs hold them, for the documentation's
	// screenshots (written when KESTROVA_SCREENSHOT_DIR names a folder), in the
	// application's look.
	DarkTheme::apply(Kestrova::Testing::qtApplication());
	QWidget sheet;
	auto* layout = new QHBoxLayout(&sheet);
	auto* left = new QVBoxLayout();
	auto* right = new QVBoxLayout();
	layout->addLayout(left);
	layout->addLayout(right);
	// Each page goes into a titled group box, which the column's layout takes over, so the sheet
	// owns everything.
	auto boxed = [](QVBoxLayout* column, const QString& title, QWidget* page) {
		auto* box = new QGroupBox(title);
		(new QVBoxLayout(box))->addWidget(page);
		column->addWidget(box);
	};
	auto* joints = new JointGoalSubcontroller();
	ASSERT_TRUE(joints->init(visualization.get()));
	auto* states = new GroupStateSubcontroller();
	ASSERT_TRUE(states->init(visualization.get()));
	auto* cartesian = new CartesianGoalSubcontroller();
	Eigen::Isometry3d pose = Eigen::Isometry3d(Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitX()));
	pose.translation() = Eigen::Vector3d(306.9, 0.0, 486.5);
	cartesian->setMatrix(pose);
	auto* guiProps = new RobotGuiPropsSubcontroller();
	guiProps->setGuiProperties(instance->model()->guiProperties());
	guiProps->findChild<QGroupBox*>("groupBox_guiProps")->setChecked(true);
	boxed(left, "Joint Position", joints);
	boxed(left, "Group State", states);
	boxed(right, "Cartesian Position", cartesian);
	boxed(right, "Displacement", new DisplacementGoalSubcontroller());
	left->addWidget(guiProps);
	right->addStretch();
	// The extra 160 pixels widen the sheet beyond its size hint.
	sheet.resize(sheet.sizeHint().width() + 160, sheet.sizeHint().height());
	// Spin boxes fill in their text when first shown.
	sheet.show();
	// Processing events after show lets the spin boxes fill in their text before the grab.
	QCoreApplication::processEvents();

	const QImage image = sheet.grab().toImage();
	EXPECT_GT(image.width(), 400);
	EXPECT_GT(image.height(), 300);
	// The image is saved only when the variable is set; otherwise the test checks only the size.
	if (const char* directory = std::getenv("KESTROVA_SCREENSHOT_DIR"))
		image.save(QDir(directory).filePath("goal-pages-panda.png"));
}
