#pragma once

// The robot's hand-eye calibration and evaluation, for callers that register both.
#include "Source/Calibration/HandEyeCalibrationAlgorithm.h"
#include "Source/Calibration/HandEyeEvaluationAlgorithm.h"
