#include "Host/Gui/StreamControllerBase.h"

#include "Host/Algorithms/StreamAlgorithm.h"

namespace Kestrova {

StreamControllerBase::StreamControllerBase(StreamIoAlgorithm* algorithm, bool showCompute, QWidget* parent)
	: DefaultAlgorithmController(algorithm, "", showCompute, false, parent)
	, m_streamAlgorithm(algorithm)
{}

}  // namespace Kestrova
