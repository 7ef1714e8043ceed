/*
 * Builds a stream algorithm's panel on the default controller, keeps the typed algorithm pointer,
 * and after the base init shows or hides the compute button by m_showCompute.
 */
#include "Host/Gui/StreamControllerBase.h"

#include <QPushButton>

#include "Host/Algorithms/StreamAlgorithm.h"

namespace Kestrova {

StreamControllerBase::StreamControllerBase(StreamIoAlgorithm* algorithm, bool showCompute, QWidget* parent)
	: DefaultAlgorithmController(algorithm, "", false, false, parent)
	, m_streamAlgorithm(algorithm)
	, m_showCompute(showCompute)
{}

void StreamControllerBase::init()
{
	DefaultAlgorithmController::init();
	computeButton()->setVisible(m_showCompute);
}

}  // namespace Kestrova
