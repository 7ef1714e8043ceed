#include "Host/Gui/LiveHandEyeControllers.h"

#include "Host/Vision/LiveHandEyeAlgorithms.h"

namespace Kestrova {

LiveHandEyeCalibrationController::LiveHandEyeCalibrationController(LiveHandEyeCalibrationAlgorithm* algorithm, QWidget* parent)
	: DefaultAlgorithmController(algorithm, "Hand-eye calibration", true, false, parent)
{
}

LiveHandEyeEvaluationController::LiveHandEyeEvaluationController(LiveHandEyeEvaluationAlgorithm* algorithm, QWidget* parent)
	: DefaultAlgorithmController(algorithm, "Hand-eye evaluation", true, false, parent)
{
}

}  // namespace Kestrova
