/*
 * Checks the robot control panels' goal and property widgets against the values and signals their
 * users see. Each test first makes sure a Qt application exists, then reaches inner controls by
 * object name through child and drives them as a user would. Joint rows are checked for converting
 * radians to whole degrees, passing prismatic values through unchanged, and staying silent on
 * programmatic sets. The displacement, GUI-property, trajectory and Cartesian-goal panels are
 * checked for what their edits emit, how they clamp out-of-range input, and which operations
 * change nothing.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

#include "Host/Gui/TransformationMatrixWidget.h"
#include "Source/ControlPanels/CartesianGoalSubcontroller.h"
#include "Source/ControlPanels/DisplacementGoalSubcontroller.h"
#include "Source/ControlPanels/JointSliderWidget.h"
#include "Source/ControlPanels/RobotGuiPropsSubcontroller.h"
#include "Source/ControlPanels/RobotTrajectorySubcontroller.h"
#include "Source/Model/RobotGUIProperties.h"
#include "Source/Model/RobotJoint.h"

#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// Builds a joint named "j2" by default, with link name + "_link" and parent "base". mimics names
// the joint it follows, if any.
std::shared_ptr<const RobotJoint> joint(RobotJoint::Type type, std::pair<double, double> limits,
	std::optional<std::string> mimics = std::nullopt, const std::string& name = "j2")
{
	return std::make_shared<RobotJoint>(name, name + "_link", "base", type, limits, false, mimics);
}

// Looks a child up by object name. A missing one records a failure naming it and is returned as
// nullptr.
template <typename T>
T* child(QWidget& widget, const char* name)
{
	T* found = widget.findChild<T*>(QLatin1String(name));
	EXPECT_TRUE(found) << name;
	return found;
}

}  // namespace

TEST(JointSliderWidget, RangesAndLabelFollowTheJointsUnit)
{
	Testing::qtApplication();
	struct Case
	{
		RobotJoint::Type type;
		std::pair<double, double> limits;
		QString label;
		int sliderMin, sliderMax;
		double spinMin, spinMax;
	};
	// Limits of ±2.5 rad are about ±143.24°. The slider rounds outward to ±144, while the spin box
	// keeps the whole degrees inside, ±143. Prismatic limits of 0 to 40 pass through unchanged and
	// are labelled mm.
	const Case cases[] = {
		{RobotJoint::Type::Revolute, {-2.5, 2.5}, "j2 (deg)", -144, 144, -143.0, 143.0},
		{RobotJoint::Type::Prismatic, {0.0, 40.0}, "j2 (mm)", 0, 40, 0.0, 40.0},
	};
	for (const auto& c : cases)
	{
		// The second argument is the joint index that valueChanged reports, as the next test shows
		// with 3.
		JointSliderWidget row(joint(c.type, c.limits), 3);
		auto* label = child<QLabel>(row, "label_jointName");
		auto* slider = child<QSlider>(row, "horizontalSlider");
		auto* spin = child<QDoubleSpinBox>(row, "doubleSpinBox");
		EXPECT_EQ(label->text(), c.label);
		EXPECT_EQ(slider->minimum(), c.sliderMin);
		EXPECT_EQ(slider->maximum(), c.sliderMax);
		EXPECT_EQ(spin->minimum(), c.spinMin);
		EXPECT_EQ(spin->maximum(), c.spinMax);
	}
	// Prismatic values pass unconverted.
	JointSliderWidget finger(joint(RobotJoint::Type::Prismatic, {0.0, 40.0}), 0);
	finger.setValue(35.0);
	EXPECT_EQ(finger.value(), 35.0);
}

TEST(JointSliderWidget, UserEditsReportModelUnitsAndSetValueStaysSilent)
{
	Testing::qtApplication();
	JointSliderWidget row(joint(RobotJoint::Type::Revolute, {-2.5, 2.5}), 3);
	auto* slider = child<QSlider>(row, "horizontalSlider");
	auto* spin = child<QDoubleSpinBox>(row, "doubleSpinBox");
	QSignalSpy changed(&row, &JointSliderWidget::valueChanged);

	// 1.0 rad is about 57.3°, shown as 57 in both controls. Setting a value through setValue emits
	// nothing.
	row.setValue(1.0);
	EXPECT_EQ(spin->value(), 57.0);
	EXPECT_EQ(slider->value(), 57);
	EXPECT_EQ(changed.count(), 0);

	// A user's 45° is reported with index 3 as π/4 rad, about 0.7854, and the slider follows to
	// 45.
	spin->setValue(45.0);
	ASSERT_EQ(changed.count(), 1);
	EXPECT_EQ(changed[0][0].toInt(), 3);
	EXPECT_DOUBLE_EQ(changed[0][1].toDouble(), 0.7853981633974483);
	EXPECT_EQ(slider->value(), 45);

	// Past the spin box's whole-degree maximum: the slider's value is reported,
	// the spin box stops at 143.
	slider->setValue(144);
	ASSERT_EQ(changed.count(), 2);
	// 144° is about 2.513 rad, past the 2.5 rad limit, yet it is reported as it stands.
	EXPECT_DOUBLE_EQ(changed[1][1].toDouble(), 144.0 * M_PI / 180.0);
	EXPECT_EQ(spin->value(), 143.0);
	// value() follows the spin box, so it returns 143° in radians, about 2.496.
	EXPECT_DOUBLE_EQ(row.value(), 143.0 * M_PI / 180.0);
}

TEST(JointSliderWidget, MimicRowNeverReports)
{
	Testing::qtApplication();
	// finger2 mimics finger1. Edits to either of its controls emit nothing.
	JointSliderWidget row(joint(RobotJoint::Type::Prismatic, {0.0, 40.0}, std::string("finger1"), "finger2"), 8);
	QSignalSpy changed(&row, &JointSliderWidget::valueChanged);
	child<QSlider>(row, "horizontalSlider")->setValue(20);
	child<QDoubleSpinBox>(row, "doubleSpinBox")->setValue(10.0);
	EXPECT_EQ(changed.count(), 0);
}

TEST(DisplacementGoalSubcontroller, EveryChangeEmitsTheWholeRecord)
{
	Testing::qtApplication();
	DisplacementGoalSubcontroller page;
	std::vector<DisplacementGoalSubcontroller::Displacement> records;
	page.displacementChanged.connect([&](DisplacementGoalSubcontroller::Displacement d) { records.push_back(d); });

	// Axis index 1 is y, so 10 on the spin box gives (0, 10, 0). The combo box change and the spin
	// box change each emit one full record, two in all.
	child<QComboBox>(page, "comboBox_transl_axis")->setCurrentIndex(1);
	child<QDoubleSpinBox>(page, "doubleSpinBox_transl_mm")->setValue(10.0);
	ASSERT_EQ(records.size(), 2u);
	EXPECT_TRUE(records.back().transform.translation().isApprox(Eigen::Vector3d(0.0, 10.0, 0.0)));
	EXPECT_TRUE(records.back().transform.linear().isIdentity());
	EXPECT_EQ(records.back().translationFrame, ReferenceFrame::World);
	EXPECT_EQ(records.back().rotationFrame, ReferenceFrame::World);

	// Rotation axis index 2 is z, so 90° gives the quarter turn about z below.
	child<QComboBox>(page, "comboBox_rot_axis")->setCurrentIndex(2);
	child<QDoubleSpinBox>(page, "doubleSpinBox_rot_deg")->setValue(90.0);
	Eigen::Matrix3d quarterTurnZ;
	quarterTurnZ << 0, -1, 0, 1, 0, 0, 0, 0, 1;
	EXPECT_TRUE(records.back().transform.linear().isApprox(quarterTurnZ, 1e-12));

	// A frame alone: same transform, new frame.
	const Eigen::Matrix4d before = records.back().transform.matrix();
	// Frame index 2 is Flange. Only the rotation frame changes; the translation frame stays World.
	child<QComboBox>(page, "comboBox_rot_frame")->setCurrentIndex(2);
	EXPECT_EQ(records.back().transform.matrix(), before);
	EXPECT_EQ(records.back().rotationFrame, ReferenceFrame::Flange);
	EXPECT_EQ(records.back().translationFrame, ReferenceFrame::World);

	// The translation and rotation spin boxes share the same -999 to 999.99 range.
	for (const char* name : {"doubleSpinBox_transl_mm", "doubleSpinBox_rot_deg"})
	{
		auto* spin = child<QDoubleSpinBox>(page, name);
		EXPECT_EQ(spin->minimum(), -999.0);
		EXPECT_EQ(spin->maximum(), 999.99);
	}
}

TEST(RobotGuiPropsSubcontroller, ShowsSilentlyReportsEditsAndClamps)
{
	Testing::qtApplication();
	RobotGuiPropsSubcontroller panel;
	EXPECT_FALSE(child<QGroupBox>(panel, "groupBox_guiProps")->isChecked()) << "starts collapsed";
	QSignalSpy changed(&panel, &RobotGuiPropsSubcontroller::guiPropsChanged);

	// The default properties show as axis 2, offsets 0 and 30, rotation offset 0, radius 30 and
	// delta 15. Showing them emits no guiPropsChanged.
	panel.setGuiProperties(std::make_shared<RobotGUIProperties>());
	EXPECT_EQ(changed.count(), 0);
	auto shown = panel.guiProperties();
	EXPECT_EQ((std::vector<int>{shown->axis.value(), shown->transOffset.value(), shown->transAxialOffset.value(),
				  shown->rotOffset.value(), shown->radius.value(), shown->radiusDelta.value()}),
		(std::vector<int>{2, 0, 30, 0, 30, 15}));

	// A user edit emits exactly once, and guiProperties() reports the new radius with the other
	// values kept.
	child<QSpinBox>(panel, "spinBox_radius")->setValue(40);
	EXPECT_EQ(changed.count(), 1);
	EXPECT_EQ(panel.guiProperties()->radius.value(), 40);
	EXPECT_EQ(panel.guiProperties()->transAxialOffset.value(), 30);

	// On display, axis 5 clamps to 2 and radius -3 to 0, while the negative offsets are shown as
	// given. None of this emits a signal.
	auto odd = std::make_shared<RobotGUIProperties>();
	odd->axis = 5;
	odd->transAxialOffset = -20;
	odd->rotOffset = -7;
	odd->radius = -3;
	panel.setGuiProperties(odd);
	auto clamped = panel.guiProperties();
	EXPECT_EQ(clamped->axis.value(), 2);
	EXPECT_EQ(clamped->transAxialOffset.value(), -20);
	EXPECT_EQ(clamped->rotOffset.value(), -7);
	EXPECT_EQ(clamped->radius.value(), 0);
	EXPECT_EQ(changed.count(), 1);
	// A null pointer is accepted, and the axis still reads 2 afterwards.
	panel.setGuiProperties(nullptr);
	EXPECT_EQ(panel.guiProperties()->axis.value(), 2);
}

TEST(RobotTrajectorySubcontroller, FormIsThereAndEveryOperationIsInert)
{
	Testing::qtApplication();
	RobotTrajectorySubcontroller panel;
	auto* points = child<QSpinBox>(panel, "spinBox_numPoints");
	auto* interpolation = child<QComboBox>(panel, "comboBox_interpolation");
	// The point count defaults to 100. Its range is 10 to 9999999, so 5 clamps up to 10 and
	// 20000000 down to 9999999.
	EXPECT_EQ(points->value(), 100);
	EXPECT_EQ(interpolation->currentText(), "Linear");
	EXPECT_EQ(interpolation->itemText(1), "Minimum Jerk");
	points->setValue(5);
	EXPECT_EQ(points->value(), 10);
	points->setValue(20000000);
	EXPECT_EQ(points->value(), 9999999);

	int proposals = 0;
	panel.jointGoalProposed.connect([&](Eigen::VectorXd) { ++proposals; });
	Properties block("Goal");
	block.setParam("axis", 2);
	const Properties before = block;
	// None of these calls, even with null arguments, proposes a joint goal, changes the
	// configuration block or touches the point count.
	panel.init(nullptr, nullptr);
	panel.setJointGoal(Eigen::VectorXd::Ones(7));
	panel.updateTrajectory();
	panel.onItemRemoved(0, "none");
	panel.configure(&block);
	panel.configuration(&block);
	EXPECT_EQ(block, before);
	EXPECT_EQ(proposals, 0);
	EXPECT_EQ(points->value(), 9999999);
}

TEST(CartesianGoalSubcontroller, EditsAndButtonAreReportedAndSetMatrixIsSilent)
{
	Testing::qtApplication();
	CartesianGoalSubcontroller panel;
	std::vector<Eigen::Isometry3d> goals;
	int setToCurrent = 0;
	panel.goalMatrixChanged.connect([&](Eigen::Isometry3d goal) { goals.push_back(goal); });
	panel.setToCurrentRequested.connect([&] { ++setToCurrent; });

	Eigen::Isometry3d shown = Eigen::Isometry3d::Identity();
	shown.translation() = Eigen::Vector3d(400.0, -20.0, 300.0);
	panel.setMatrix(shown);
	EXPECT_TRUE(goals.empty());
	EXPECT_EQ(panel.matrixWidget()->matrix(), shown.matrix());

	// Editing entry (0, 3), the x translation, emits one goal equal to the shown matrix with only
	// that entry changed.
	panel.matrixWidget()->entryEditor(0, 3)->setValue(412.5);
	ASSERT_EQ(goals.size(), 1u);
	Eigen::Matrix4d expected = shown.matrix();
	expected(0, 3) = 412.5;
	EXPECT_EQ(goals[0].matrix(), expected);

	// Only the sample button emits setToCurrentRequested; the two teaching buttons emit nothing
	// and leave the matrix as it was.
	child<QPushButton>(panel, "pushButton_sampleTargetPose")->click();
	EXPECT_EQ(setToCurrent, 1);
	child<QPushButton>(panel, "pushButton_teachingEnable")->click();
	child<QPushButton>(panel, "pushButton_teachingDisable")->click();
	EXPECT_EQ(setToCurrent, 1);
	EXPECT_EQ(goals.size(), 1u);
	EXPECT_EQ(panel.matrixWidget()->matrix(), expected);
}
