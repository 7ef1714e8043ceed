/*
 * Tests the panel's two matrix editors against a simulated Panda. The registration editor writes
 * world_T_base to both the robot instance and the stream's matrix, the TCP editor sets the
 * instance's tool override, and updateTransforms reads both back. edit() imitates a user typing. A
 * stream without a robot instance leaves both editors disabled until the stream is initialised.
 */
#include <gtest/gtest.h>

#include <memory>

#include <Eigen/Geometry>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>

#include "Host/Core/Log.h"
#include "Host/Gui/TransformationMatrixWidget.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Visualization/RobotTransformsSubcontroller.h"
#include "Tests/Source/Visualization/PanelTestSupport.h"
#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

/// A simulated Panda that could set the robot's own tool and counts when asked to.
class PandaWithNominalTool : public FakeFrankaControlStream
{
public:
	// The stream claims support and counts calls, so a test can show that the panel never sets the
	// nominal tool, even where that would be allowed.
	bool supportsSetting_flange_T_effector_nominal() const override { return true; }
	bool set_flange_T_effector_nominal(const Eigen::Isometry3d&) override
	{
		++nominalCalls;
		return true;
	}
	int nominalCalls = 0;
};

Eigen::Matrix4d pose(double angle, const Eigen::Vector3d& translation)
{
	// A rotation about the normalised (0, 1, 1) axis, followed by the translation.
	return (Eigen::Translation3d(translation) * Eigen::AngleAxisd(angle, Eigen::Vector3d(0, 1, 1).normalized())).matrix();
}

/// The user's edit of an editor: its last entry typed in, the rest already there.
void edit(TransformationMatrixWidget& editor, const Eigen::Matrix4d& matrix)
{
	// The editor first shows z one higher, then entry (2, 3) is set to its real value. The final
	// change therefore arrives from an entry editor, as typing would, and differs from what was
	// shown.
	Eigen::Matrix4d shown = matrix;
	shown(2, 3) += 1.0;
	editor.setMatrix(shown);
	editor.entryEditor(2, 3)->setValue(matrix(2, 3));
}

class RobotTransformsSubcontrollerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Kestrova::Testing::qtApplication();
		Robotics::Testing::usePathHandlers();
		// init gives the stream its robot instance, which the panel needs before it enables its
		// editors.
		ASSERT_TRUE(panda.init());
	}

	PandaWithNominalTool panda;
};

}  // namespace

TEST_F(RobotTransformsSubcontrollerTest, RegistrationEditMovesTheInstanceAndTheStreamTogether)
{
	RobotTransformsSubcontroller panel(&panda);
	EXPECT_TRUE(panel.registrationEditor()->matrix().isIdentity());
	int streamMatrixWrites = 0;
	// Counts the stream's matrix writes, to show that re-sending an unchanged matrix passes
	// nothing on.
	panda.signalMatrixChanged.connect([&](Data*) { ++streamMatrixWrites; });

	const Eigen::Matrix4d world_T_base = pose(0.3, Eigen::Vector3d(250, -40, 12.5));
	edit(*panel.registrationEditor(), world_T_base);
	EXPECT_TRUE(panda.robotInstance()->world_T_base().matrix().isApprox(world_T_base, 1e-12));
	EXPECT_TRUE(panda.matrix().isApprox(world_T_base, 1e-12));
	// The instance and the stream hold identical matrices, not just close ones.
	EXPECT_EQ(panda.robotInstance()->world_T_base().matrix(), panda.matrix());

	// The same matrix again passes nothing on.
	const int writes = streamMatrixWrites;
	Q_EMIT panel.registrationEditor()->matrixChanged(panda.matrix());
	EXPECT_EQ(streamMatrixWrites, writes);

	if (Robotics::Testing::screenshotsWanted())
	{
		panel.updateTransforms();
		panel.resize(460, 560);
		panel.show();
		QApplication::processEvents();
		Robotics::Testing::saveScreenshot(panel.grab().toImage(), "transforms-panel");
	}
}

TEST_F(RobotTransformsSubcontrollerTest, TcpEditSetsTheOverrideButNeverTheRobotsOwnTool)
{
	RobotTransformsSubcontroller panel(&panda);
	// The TCP editor starts from the instance's flange_T_effector.
	EXPECT_TRUE(panel.tcpEditor()->matrix().isApprox(panda.robotInstance()->flange_T_effector().matrix()));
	const Eigen::Matrix4d flange_T_effector = pose(-0.2, Eigen::Vector3d(0, 10, 160));
	edit(*panel.tcpEditor(), flange_T_effector);
	ASSERT_TRUE(panda.robotInstance()->flange_T_effector_override());
	EXPECT_TRUE(panda.robotInstance()->flange_T_effector_override()->matrix().isApprox(flange_T_effector, 1e-12));
	// The stream reports that it could set the nominal tool, yet the edit goes only to the
	// override.
	EXPECT_EQ(panda.nominalCalls, 0);

	// updateTransforms reads both back.
	panda.robotInstance()->set_world_T_base(Eigen::Isometry3d(Eigen::Translation3d(1, 2, 3)));
	panel.updateTransforms();
	EXPECT_EQ(panel.registrationEditor()->matrix(), panda.robotInstance()->world_T_base().matrix());
	EXPECT_TRUE(panel.tcpEditor()->matrix().isApprox(flange_T_effector, 1e-12));
}

TEST_F(RobotTransformsSubcontrollerTest, WithoutPlanningFrameInterfaceTheTcpEditorIsDisabled)
{
	// Without this interface the editor stays enabled until an edit is tried. After that it is
	// disabled and no override is set, while the registration editor is untouched.
	panda.controlInterfaces.erase("PlanningFrameInterface");
	RobotTransformsSubcontroller panel(&panda);
	EXPECT_TRUE(panel.tcpEditor()->isEnabled());
	edit(*panel.tcpEditor(), pose(0.1, Eigen::Vector3d(0, 0, 100)));
	EXPECT_FALSE(panel.tcpEditor()->isEnabled());
	EXPECT_FALSE(panda.robotInstance()->flange_T_effector_override());
	EXPECT_TRUE(panel.registrationEditor()->isEnabled());
}

TEST_F(RobotTransformsSubcontrollerTest, AStreamWithoutInstanceGetsAMessageAndDisabledEditors)
{
	Log::ScopedCapture log;
	FakeFrankaControlStream withoutInstance;
	// The stream is not initialised, so it has no robot instance.
	RobotTransformsSubcontroller panel(&withoutInstance);
	EXPECT_FALSE(panel.registrationEditor()->isEnabled());
	EXPECT_FALSE(panel.tcpEditor()->isEnabled());
	// Both editors emit anyway; the panel must ignore the changes while there is no instance.
	Q_EMIT panel.registrationEditor()->matrixChanged(pose(0.1, Eigen::Vector3d(1, 1, 1)));
	Q_EMIT panel.tcpEditor()->matrixChanged(pose(0.1, Eigen::Vector3d(1, 1, 1)));
	panel.updateTransforms();
	EXPECT_TRUE(log->contains(
		Log::Error, "RobotTransformsSubcontroller", "The RobotStateStream has no instance, can't query registration matrix"));
	EXPECT_TRUE(panel.registrationEditor()->matrix().isIdentity());
	EXPECT_FALSE(panel.tcpEditor()->isEnabled());

	// Once the stream has its robot, updateTransforms brings the editors back.
	ASSERT_TRUE(withoutInstance.init());
	panel.updateTransforms();
	EXPECT_TRUE(panel.registrationEditor()->isEnabled());
	EXPECT_TRUE(panel.tcpEditor()->isEnabled());
}
