#pragma once

#include "Host/Gui/DefaultAlgorithmController.h"

namespace Kestrova {

class LiveHandEyeCalibrationAlgorithm;
class LiveHandEyeEvaluationAlgorithm;

/// Panel that records pose pairs while the streams run and calibrates from them.
class LiveHandEyeCalibrationController : public DefaultAlgorithmController
{
	Q_OBJECT

public:
	explicit LiveHandEyeCalibrationController(LiveHandEyeCalibrationAlgorithm* algorithm, QWidget* parent = nullptr);
};

/// Panel that records pose pairs and evaluates a calibration against them.
class LiveHandEyeEvaluationController : public DefaultAlgorithmController
{
	Q_OBJECT

public:
	explicit LiveHandEyeEvaluationController(LiveHandEyeEvaluationAlgorithm* algorithm, QWidget* parent = nullptr);
};

}  // namespace Kestrova
