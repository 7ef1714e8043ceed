/*
 * Picks the panel of a plug-in algorithm by trying dynamic_casts in turn and returns a new
 * controller for the first class that matches, or null. Most algorithms get a dedicated controller
 * class. Relative calibration gets a DefaultAlgorithmController with a marker configuration widget
 * added, and the two motion-planning algorithms and the keyboard stream get generic controllers.
 */
#include "Source/Plugin/RoboticsAlgorithmControllerFactory.h"

#include <memory>

#include "Host/Gui/LiveHandEyeControllers.h"
#include "Host/Gui/MarkerConfigurationWidget.h"
#include "Host/Gui/StreamControllerBase.h"
#include "Source/Calibration/HandEyeAlgorithms.h"
#include "Source/Calibration/RelativeCalibrationAlgorithm.h"
#include "Source/Franka/FrankaManagerAlgorithm.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/LoadRobotModelAlgorithm.h"
#include "Source/FrontEnd/ManageRobotStreamAlgorithm.h"
#include "Source/MotionPlanning/Algorithms/TrackingSequenceAlgorithms.h"
#include "Source/Panels/CreateRobotStreamController.h"
#include "Source/Panels/FrankaManagerController.h"
#include "Source/Panels/GenericSocketTestingController.h"
#include "Source/Panels/LoadRobotModelController.h"
#include "Source/Panels/ManageRobotStreamController.h"
#include "Source/Panels/TeleroboticsController.h"
#include "Source/Plugin/StreamCreationNames.h"
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"
#include "Source/Tracking/GenericSocketTestingAlgorithm.h"
#include "Source/Tracking/JoystickTrackingStream.h"
#include "Source/Tracking/Keyboard/KeyboardTrackingStream.h"
#include "Source/Tracking/RobotTrackingStream.h"
#include "Source/Tracking/RobotUSTrackingStream.h"

namespace Kestrova {
namespace Robotics {
namespace {

// The widget is given a pointer to the algorithm's own marker configuration, so it edits that
// object rather than a copy, and the controller takes the widget under the key
// "markerConfiguration".
AlgorithmController* relativeCalibrationController(RelativeCalibrationAlgorithm* algorithm)
{
	auto* controller = new DefaultAlgorithmController(algorithm, "", false, false);
	auto widget = std::make_unique<MarkerConfigurationWidget>();
	widget->init(&algorithm->markerConfiguration());
	controller->setCustomWidget("markerConfiguration", std::move(widget));
	controller->setConfigureOnChanged(true);
	controller->setSplitCamelCase(true);
	return controller;
}

}  // namespace

RoboticsAlgorithmControllerFactory::RoboticsAlgorithmControllerFactory()
	: AlgorithmControllerFactory("Robotics", true)
{}

AlgorithmController* RoboticsAlgorithmControllerFactory::create(Algorithm* algorithm) const
{
	// A null algorithm yields null before any cast.
	if (!algorithm)
		return nullptr;
	// The first cast that succeeds decides, so a subclass listed below its base would get the
	// base's panel.
	if (auto* a = dynamic_cast<CreateRobotStreamAlgorithm*>(algorithm))
		return new CreateRobotStreamController(a);
	if (auto* a = dynamic_cast<ManageRobotStreamAlgorithm*>(algorithm))
		return new ManageRobotStreamController(a);
	if (auto* a = dynamic_cast<LoadRobotModelAlgorithm*>(algorithm))
		return new LoadRobotModelController(a);
	if (auto* a = dynamic_cast<FrankaManagerAlgorithm*>(algorithm))
		return new FrankaManagerController(a);
	if (auto* a = dynamic_cast<HandEyeCalibrationAlgorithm*>(algorithm))
		return new LiveHandEyeCalibrationController(a);
	if (auto* a = dynamic_cast<HandEyeEvaluationAlgorithm*>(algorithm))
		return new LiveHandEyeEvaluationController(a);
	if (auto* a = dynamic_cast<RelativeCalibrationAlgorithm*>(algorithm))
		return relativeCalibrationController(a);
	if (auto* a = dynamic_cast<GenericSocketTestingAlgorithm*>(algorithm))
		return new GenericSocketTestingController(a);
	if (auto* a = dynamic_cast<TeleroboticsAlgorithm*>(algorithm))
		return new TeleroboticsController(a);
	if (auto* a = dynamic_cast<CreateKeyboardTrackingStreamAlgorithm*>(algorithm))
		return new StreamControllerBase(a, true);
	if (auto* a = dynamic_cast<MotionPlanning::RandomTrackingSequence*>(algorithm))
		return new DefaultAlgorithmController(a, "", false, false);
	if (auto* a = dynamic_cast<MotionPlanning::SE3Interpolator*>(algorithm))
		return new DefaultAlgorithmController(a, "", false, false);
	// Algorithms with no case here get null, among them the robot tracking, robot US tracking and
	// joystick stream creators that the algorithm factory registers.
	return nullptr;
}

}  // namespace Robotics
}  // namespace Kestrova
