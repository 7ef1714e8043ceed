/*
 * Checks the host's small Qt widgets. TransformationMatrixWidget must report only user edits,
 * compose its angle editors in a fixed-axis X-then-Y-then-Z order, keep untouched values exact,
 * and round-trip its text form. The QtHelpers setSilent overloads must show values without
 * emitting signals. Group boxes made expandable, and ExpandableGroupBox, must hide their content
 * when folded. The fixture creates the shared Qt application before each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <Eigen/Geometry>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Host/Gui/ExpandableGroupBox.h"
#include "Host/Gui/QtHelpers.h"
#include "Host/Gui/TransformationMatrixWidget.h"
#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;

namespace {

Eigen::Matrix4d samplePose()
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	// A rotation of 0.4 rad about a skewed axis, so no matrix entry or angle is trivially zero.
	pose.rotate(Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()));
	pose.translation() = Eigen::Vector3d(120.5, -30.25, 410.0);
	return pose.matrix();
}

class HostWidgetsTest : public ::testing::Test
{
protected:
	void SetUp() override { Testing::qtApplication(); }
};

}  // namespace

TEST_F(HostWidgetsTest, MatrixEditorReportsUserEditsOnlyAndComposesAnglesInItsConvention)
{
	TransformationMatrixWidget widget;
	std::vector<Eigen::Matrix4d> reported;
	QObject::connect(
		&widget, &TransformationMatrixWidget::matrixChanged, [&](const Eigen::Matrix4d& matrix) { reported.push_back(matrix); });

	// setMatrix shows a value from outside and emits nothing.
	widget.setMatrix(samplePose());
	EXPECT_TRUE(reported.empty()) << "a value given from outside is shown silently";
	EXPECT_EQ(widget.entryEditor(0, 3)->value(), 120.5);

	// An entry typed by the user: the rest of the matrix is kept.
	widget.entryEditor(2, 3)->setValue(-75.0);
	ASSERT_EQ(reported.size(), 1u);
	Eigen::Matrix4d expected = samplePose();
	expected(2, 3) = -75.0;
	EXPECT_TRUE(reported.back().isApprox(expected, 1e-6));
	EXPECT_TRUE(widget.matrix().isApprox(expected, 1e-6));

	// Angles: convention 0 turns about X, then Y, then Z (fixed axes).
	widget.setMatrix(Eigen::Matrix4d::Identity());
	// Parameter editors 0 to 2 hold the translation and 3 to 5 the angles about X, Y and Z; 90°
	// about Z takes X to Y.
	widget.parameterEditor(5)->setValue(90.0);  // about Z
	ASSERT_EQ(reported.size(), 2u);
	EXPECT_TRUE((reported.back().topLeftCorner<3, 3>() * Eigen::Vector3d::UnitX()).isApprox(Eigen::Vector3d::UnitY(), 1e-9));
	widget.parameterEditor(3)->setValue(90.0);  // then about X first
	const Eigen::Matrix3d rz = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
	const Eigen::Matrix3d rx = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitX()).toRotationMatrix();
	// X was set after Z, yet the result is rz · rx, so the X turn is applied to vectors first
	// whatever the editing order.
	EXPECT_TRUE((reported.back().topLeftCorner<3, 3>().isApprox(rz * rx, 1e-9)));

	// A translation typed in keeps the rest exactly; an angle keeps the others.
	widget.setMatrix(samplePose());
	widget.parameterEditor(0)->setValue(100.0);
	expected = samplePose();
	expected(0, 3) = 100.0;
	// Exact equality: a translation edit leaves the rotation bits untouched instead of rebuilding
	// them from the angles.
	EXPECT_EQ(reported.back(), expected);
	widget.setMatrix(samplePose());
	widget.parameterEditor(4)->setValue(widget.parameterEditor(4)->value() + 10.0);
	const Eigen::Matrix3d before = samplePose().topLeftCorner<3, 3>(), after = reported.back().topLeftCorner<3, 3>();
	// The relative rotation before⁻¹·after has exactly the 10° added to the Y angle, within 1e-3
	// rad.
	EXPECT_NEAR(Eigen::AngleAxisd(before.transpose() * after).angle(), 10.0 * M_PI / 180.0, 1e-3);
	EXPECT_EQ(reported.back().col(3), samplePose().col(3));

	// Invert button.
	widget.setMatrix(samplePose());
	// Found by its object name, so renaming the button breaks this lookup.
	auto* invert = widget.findChild<QPushButton*>("pushButton_invert");
	ASSERT_TRUE(invert);
	invert->click();
	// The reported matrix times the original pose is the identity, so the button reports the
	// inverse.
	EXPECT_TRUE((reported.back() * samplePose()).isApprox(Eigen::Matrix4d::Identity(), 1e-9));
}

TEST_F(HostWidgetsTest, MatrixTextRoundTripsAndMalformedTextIsRefused)
{
	Eigen::Matrix4d parsed = Eigen::Matrix4d::Zero();
	// The text form round-trips bit-exactly, compared with EXPECT_EQ.
	ASSERT_TRUE(TransformationMatrixWidget::fromText(TransformationMatrixWidget::toText(samplePose()), parsed));
	EXPECT_EQ(parsed, samplePose());
	const Eigen::Matrix4d before = parsed;
	// Empty text, 3, 15 and 17 numbers, a non-number and a NaN entry; only exactly 16 finite
	// numbers parse.
	for (const char* text : {"", "1 2 3", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 7",
			 "1 0 0 x 0 1 0 0 0 0 1 0 0 0 0 1", "1 0 0 nan 0 1 0 0 0 0 1 0 0 0 0 1"})
	{
		EXPECT_FALSE(TransformationMatrixWidget::fromText(text, parsed)) << text;
		// A refused text leaves the output matrix as it was.
		EXPECT_EQ(parsed, before) << text;
	}
}

TEST_F(HostWidgetsTest, SilentSettersShowValuesWithoutSignalsAndKeepABlockedControlBlocked)
{
	QComboBox combo;
	combo.addItems({"a", "b", "c"});
	QDoubleSpinBox doubleSpin;
	QSpinBox spin;
	QSlider slider;
	QCheckBox check;
	QSignalSpy comboSpy(&combo, QOverload<int>::of(&QComboBox::currentIndexChanged));
	QSignalSpy doubleSpy(&doubleSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
	QSignalSpy spinSpy(&spin, QOverload<int>::of(&QSpinBox::valueChanged));
	QSignalSpy sliderSpy(&slider, &QSlider::valueChanged);
	QSignalSpy checkSpy(&check, &QCheckBox::toggled);

	QtHelpers::setSilent(&combo, 2);
	QtHelpers::setSilent(&doubleSpin, 4.5);
	QtHelpers::setSilent(&spin, 7);
	QtHelpers::setSilent(&slider, 33);
	QtHelpers::setSilent(&check, true);
	EXPECT_EQ(combo.currentIndex(), 2);
	EXPECT_EQ(doubleSpin.value(), 4.5);
	EXPECT_EQ(spin.value(), 7);
	EXPECT_EQ(slider.value(), 33);
	EXPECT_TRUE(check.isChecked());
	// None of the five controls emitted a change signal.
	EXPECT_EQ(comboSpy.count() + doubleSpy.count() + spinSpy.count() + sliderSpy.count() + checkSpy.count(), 0);

	spin.blockSignals(true);
	QtHelpers::setSilent(&spin, 8);
	// setSilent restores the blocking state it found instead of unblocking, so a control the
	// caller blocked stays blocked.
	EXPECT_TRUE(spin.signalsBlocked());
	spin.blockSignals(false);
	spin.setValue(9);
	EXPECT_EQ(spinSpy.count(), 1) << "the user's own edits still report";
}

TEST_F(HostWidgetsTest, ExpandableSectionsFoldTheirContentAway)
{
	QGroupBox box("Trajectory");
	auto* layout = new QVBoxLayout(&box);
	auto* inside = new QLabel("content", &box);
	layout->addWidget(inside);
	box.show();
	// The box is shown first, so visibility checks on the content are meaningful; it comes back
	// checkable and checked, that is, expanded.
	QtHelpers::makeExpandable(&box);
	EXPECT_TRUE(box.isCheckable());
	EXPECT_TRUE(box.isChecked());
	box.setChecked(false);
	EXPECT_FALSE(inside->isVisible());
	box.setChecked(true);
	EXPECT_TRUE(inside->isVisible());

	ExpandableGroupBox section("Transforms");
	section.show();
	auto* content = new QLabel("editors");
	section.setContent(content);
	QSignalSpy expandedSpy(&section, &ExpandableGroupBox::expandedChanged);
	section.setExpanded(false);
	EXPECT_FALSE(section.isExpanded());
	EXPECT_FALSE(content->isVisible());
	section.setExpanded(true);
	EXPECT_TRUE(content->isVisible());
	// One expandedChanged per real change, two in all.
	EXPECT_EQ(expandedSpy.count(), 2);
	// setContent reparents the content into the section.
	EXPECT_EQ(content->parentWidget(), &section);
	section.setContent(nullptr);
	EXPECT_EQ(section.content(), nullptr);
}
