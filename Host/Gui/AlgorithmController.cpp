/*
 * Wraps an algorithm in a panel; closeAlgorithm records the request before emitting its signal, so
 * slots already see closeRequested() as true.
 */
#include "Host/Gui/AlgorithmController.h"

namespace Kestrova {

AlgorithmController::AlgorithmController(Algorithm* algorithm, QWidget* parent)
	: QWidget(parent)
	, m_algorithm(algorithm)
{}

AlgorithmController::~AlgorithmController() = default;

void AlgorithmController::closeAlgorithm(bool destroyAlgorithm)
{
	m_closeRequested = true;
	Q_EMIT closeRequestedSignal(destroyAlgorithm);
}

}  // namespace Kestrova
