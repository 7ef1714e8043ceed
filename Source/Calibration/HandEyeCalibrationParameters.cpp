/*
 * Gives every calibration parameter its display label. It turns the translation pattern and the
 * capture mode into enumerated choices. It hides the star's translation step when a new block
 * starts with the grid pattern.
 */
#include "Source/Calibration/HandEyeCalibrationPatternGenerator.h"

namespace Kestrova {
namespace Robotics {

HandEyeCalibrationPatternGenerator::CalibrationParameters::CalibrationParameters()
{
	translationPattern.setLabel("Translation Pattern");
	gridSizeMm.setLabel("Grid Size (Mm)");
	gridSamples.setLabel("Grid Samples");
	translationStep.setLabel("Translation Step");
	endEffectorOffset.setLabel("EndEffectorOffset");
	dataCaptureMode.setLabel("CaptureMode");
	retryMarkerAttempts.setLabel("MarkerCaptureAttempts");
	rotationEnabled.setLabel("Rotation Enabled");
	pivotEnabled.setLabel("Enable Pivot");
	rotationStepDeg.setLabel("Positive Rotation Step (Deg)");
	negativeRotationStepDeg.setLabel("Negative Rotation Step (Deg)");
	calibrationStartingPose.setLabel("Start Pose");
	waitBeforeCaptureMs.setLabel("Wait Before Capture (ms)");

	// The names are listed in the enums' own order, 0, 1, 2, for both the patterns and the capture
	// modes.
	translationPattern.setAttribute("values", "Grid,Star,Counterbore");
	translationPattern.setParamType(PropertiesDetail::EnumChoice);
	dataCaptureMode.setAttribute("values", "None,Mono,Stereo");
	dataCaptureMode.setParamType(PropertiesDetail::EnumChoice);
	// The star's step means nothing to the grid, the pattern a fresh block starts with.
	if (translationPattern.value() == TranslationPattern::Grid)
		translationStep.setAttribute("hidden", "true");
}

HandEyeCalibrationPatternGenerator::CalibrationParameters::~CalibrationParameters() = default;

}  // namespace Robotics
}  // namespace Kestrova
