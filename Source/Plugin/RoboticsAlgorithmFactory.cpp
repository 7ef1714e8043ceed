/*
 * Registers the plug-in's fourteen algorithm classes, each under its factory-prefixed id, with no
 * attributes and no preset. It then attaches a description of the needed input selection to twelve
 * of those ids. LoadRobotModel and RandomTrackingSequence get no description.
 */
#include "Source/Plugin/RoboticsAlgorithmFactory.h"

#include <string>
#include <utility>

#include "Source/Calibration/HandEyeAlgorithms.h"
#include "Source/Calibration/RelativeCalibrationAlgorithm.h"
#include "Source/Franka/FrankaManagerAlgorithm.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/LoadRobotModelAlgorithm.h"
#include "Source/FrontEnd/ManageRobotStreamAlgorithm.h"
#include "Source/MotionPlanning/Algorithms/TrackingSequenceAlgorithms.h"
#include "Source/Plugin/StreamCreationNames.h"
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"
#include "Source/Tracking/GenericSocketTestingAlgorithm.h"
#include "Source/Tracking/JoystickTrackingStream.h"
#include "Source/Tracking/Keyboard/KeyboardTrackingStream.h"
#include "Source/Tracking/RobotTrackingStream.h"
#include "Source/Tracking/RobotUSTrackingStream.h"

namespace Kestrova {
namespace Robotics {

RoboticsAlgorithmFactory::RoboticsAlgorithmFactory()
	: AlgorithmFactory("Robotics", true)
{
	const Flags<Descriptor::AlgorithmAttributes> none;
	// The ids are free-form and some contain spaces or dots; the inputs table below must repeat
	// them exactly, or its text attaches to an id that has no algorithm.
	registerAlgorithm<CreateRobotStreamAlgorithm>("CreateRobotStream", "Robotics;Create Robot Stream", none, std::nullopt);
	registerAlgorithm<ManageRobotStreamAlgorithm>("ManageRobotStream", "Robotics;Manage Robot Stream", none, std::nullopt);
	registerAlgorithm<CreateRobotTrackingStreamAlgorithm>(
		"CreateRobotTrackingStream", "Robotics;Create Robot Tracking Stream", none, std::nullopt);
	registerAlgorithm<GenericSocketTestingAlgorithm>("RawSocketTesting", "IO;Raw Socket Testing", none, std::nullopt);
	registerAlgorithm<CreateKeyboardTrackingStreamAlgorithm>(
		"Kestrova.IO.KeyboardTrackingStream", "IO;Keyboard Tracking Stream", none, std::nullopt);
	registerAlgorithm<LoadRobotModelAlgorithm>("LoadRobotModel", "Robotics;Load Robot Model", none, std::nullopt);
	registerAlgorithm<FrankaManagerAlgorithm>("Manage Franka", "Robotics;Manage Franka", none, std::nullopt);
	registerAlgorithm<HandEyeCalibrationAlgorithm>("HandEyeCalibration", "Robotics;Hand-eye Calibration", none, std::nullopt);
	registerAlgorithm<HandEyeEvaluationAlgorithm>("HandEyeEvaluation", "Robotics;Hand-eye Evaluation", none, std::nullopt);
	registerAlgorithm<RelativeCalibrationAlgorithm>(
		"RelativeCalibration", "Robotics;Relative Calibration Algorithm", none, std::nullopt);
	registerAlgorithm<CreateJoystickTrackingStreamAlgorithm>("JoystickStream", "IO;Joystick Tracking Stream", none, std::nullopt);
	registerAlgorithm<CreateRobotUSTrackingStreamAlgorithm>(
		"CreateRobotUSTrackingStream", "Robotics;Create Robot US Tracking Stream", none, std::nullopt);
	registerAlgorithm<MotionPlanning::RandomTrackingSequence>(
		"RandomTrackingSequence", "Robotics;Random TrackingSequence", none, std::nullopt);
	registerAlgorithm<MotionPlanning::SE3Interpolator>(
		"TrackingSequenceInterpolator", "Robotics;TrackingSequence Interpolator", none, std::nullopt);

	// What the host tells a user whose selection an algorithm does not accept.
	const std::string nothing = "no input data: clear the selection in the data list";
	// Three messages are shared by several algorithms; the remaining ones are written inline in
	// the table.
	const std::string oneRobotStream = "exactly one robot stream (make one with Robotics > Create Robot Stream)";
	const std::string twoTrackingStreams =
		"exactly two tracking streams, at least one of them a robot tracking stream (make one from a robot stream with "
		"Robotics > Create Robot Tracking Stream)";
	// Each pair is an id and the text shown when a selection is refused, such as
	// "HandEyeCalibration" with twoTrackingStreams.
	const std::pair<const char*, std::string> inputs[] = {
		{"CreateRobotStream", nothing},
		{"ManageRobotStream", oneRobotStream},
		{"CreateRobotTrackingStream", oneRobotStream},
		{"RawSocketTesting", nothing},
		{"Kestrova.IO.KeyboardTrackingStream", nothing},
		{"Manage Franka", nothing},
		{"HandEyeCalibration", twoTrackingStreams},
		{"HandEyeEvaluation", twoTrackingStreams},
		{"RelativeCalibration", "two tracking sequences, or one tracked image set that has tracking"},
		{"JoystickStream", nothing},
		{"CreateRobotUSTrackingStream", oneRobotStream},
		{"TrackingSequenceInterpolator", "exactly one tracking sequence (make one with Robotics > Random TrackingSequence)"},
	};
	// The full id is built as registerAlgorithm builds it for a named factory: "Manage Franka"
	// becomes the factory name, a dot, then "Manage Franka".
	for (const auto& [id, needed] : inputs)
		describeInputs(m_name + "." + id, needed);
}

}  // namespace Robotics
}  // namespace Kestrova
