#pragma once

#include <QWidget>

#include "Host/Config/Configurable.h"

namespace Kestrova {

class Algorithm;
class ApplicationController;

/// The panel of one algorithm. The host constructs it, then calls init() to
/// build its user interface; it lives on the GUI thread.
class AlgorithmController : public QWidget, public Configurable
{
	Q_OBJECT

public:
	explicit AlgorithmController(Algorithm* algorithm, QWidget* parent = nullptr);
	~AlgorithmController() override;

	virtual void init() {}
	Algorithm* algorithm() const { return m_algorithm; }

	/// The application the panel belongs to (set by the host before init()).
	void setApplicationController(ApplicationController* application) { m_application = application; }
	ApplicationController* applicationController() const { return m_application; }

	/// Asks the host to close the panel (and, when destroyAlgorithm is true, its algorithm).
	void closeAlgorithm(bool destroyAlgorithm);
	bool closeRequested() const { return m_closeRequested; }

Q_SIGNALS:
	void closeRequestedSignal(bool destroyAlgorithm);

private:
	Algorithm* m_algorithm;
	ApplicationController* m_application = nullptr;
	bool m_closeRequested = false;
};

}  // namespace Kestrova
