#include <gtest/gtest.h>


#include "Host/Gui/LiveHandEyeControllers.h"
#include "Host/Gui/MarkerConfigurationWidget.h"
#include "Host/Gui/StreamControllerBase.h"
#include "Source/Calibration/RelativeCalibrationAlgorithm.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/Panels/AlgorithmPanels.h"
#include "Source/Plugin/RoboticsAlgorithmControllerFactory.h"
#include "Source/Plugin/StreamCreationNames.h"
#include "Host/Data/TrackingSequence.h"

#include "Tests/TestSupport/QtApplication.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

class DerivedCreateRobotStreamAlgorithm : public CreateRobotStreamAlgorithm
{
};

}  // namespace

TEST(RoboticsAlgorithmControllerFactory, ChoosesThePanelByDynamicType)
{
	Testing::qtApplication();
	RoboticsAlgorithmControllerFactory factory;
	EXPECT_EQ(factory.create(nullptr), nullptr);

	DerivedCreateRobotStreamAlgorithm derived;
	std::unique_ptr<AlgorithmController> controller(factory.create(&derived));
	EXPECT_NE(dynamic_cast<CreateRobotStreamController*>(controller.get()), nullptr);

	CreateKeyboardTrackingStreamAlgorithm keyboard;
	controller.reset(factory.create(&keyboard));
	EXPECT_NE(dynamic_cast<StreamControllerBase*>(controller.get()), nullptr);

	CreateJoystickTrackingStreamAlgorithm joystick;
	EXPECT_EQ(factory.create(&joystick), nullptr);
	CreateRobotTrackingStreamAlgorithm robotTracking{DataList()};
	EXPECT_EQ(factory.create(&robotTracking), nullptr);
}

TEST(RoboticsAlgorithmControllerFactory, RelativeCalibrationEditsTheMarkerInPlace)
{
	Testing::qtApplication();
	RoboticsAlgorithmControllerFactory factory;
	TrackingSequence a, b;
	RelativeCalibrationAlgorithm algorithm(&a, &b);
	std::unique_ptr<AlgorithmController> controller(factory.create(&algorithm));
	auto* panel = dynamic_cast<DefaultAlgorithmController*>(controller.get());
	ASSERT_NE(panel, nullptr);
	EXPECT_TRUE(panel->configureOnChanged());
	EXPECT_TRUE(panel->splitCamelCase());
	panel->init();
	auto* widget = dynamic_cast<MarkerConfigurationWidget*>(panel->customWidget("markerConfiguration"));
	ASSERT_NE(widget, nullptr);
	EXPECT_EQ(widget->configuration(), &algorithm.markerConfiguration());
}
