#pragma once

#include "Host/Gui/DefaultAlgorithmController.h"

namespace Kestrova {

class StreamIoAlgorithm;

/// The panel of an algorithm that makes a stream from a device: its parameters
/// and a button that creates (connects) the stream and puts it into the data
/// model; showCompute false leaves the button out.
class StreamControllerBase : public DefaultAlgorithmController
{
	Q_OBJECT

public:
	StreamControllerBase(StreamIoAlgorithm* algorithm, bool showCompute = true, QWidget* parent = nullptr);

	void init() override;
	StreamIoAlgorithm* streamAlgorithm() const { return m_streamAlgorithm; }

private:
	StreamIoAlgorithm* m_streamAlgorithm;
	bool m_showCompute;
};

}  // namespace Kestrova
