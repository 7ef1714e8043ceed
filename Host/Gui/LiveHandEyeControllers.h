#pragma once

#include <memory>

#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Threading/MainThreadHandOver.h"

class QLabel;

namespace Kestrova {

class LiveHandEyeAlgorithmBase;
class LiveHandEyeCalibrationAlgorithm;
class LiveHandEyeEvaluationAlgorithm;
class SignalConnection;

/// The panel of a live hand-eye algorithm: its parameters, buttons that record
/// a pose pair from the two running streams or clear the recorded pairs, the
/// number of pairs, and the compute button.
///
/// Threads: lives on the GUI thread; the algorithm's sample signal may come
/// from another thread and is handed to the GUI thread through m_handOver, which
/// the destructor closes first.
class LiveHandEyeController : public DefaultAlgorithmController
{
	Q_OBJECT

public:
	LiveHandEyeController(LiveHandEyeAlgorithmBase* algorithm, const std::string& title, QWidget* parent = nullptr);
	~LiveHandEyeController() override;

	void init() override;
	QPushButton* recordButton() const { return m_record; }
	QPushButton* clearButton() const { return m_clear; }
	QLabel* samplesLabel() const { return m_samples; }

protected:
	void onCompute() override;

private:
	void showSampleCount();

	LiveHandEyeAlgorithmBase* m_liveAlgorithm;
	QPushButton* m_record = nullptr;
	QPushButton* m_clear = nullptr;
	QLabel* m_samples = nullptr;
	std::shared_ptr<SignalConnection> m_samplesChanged;
	Threading::MainThreadHandOver m_handOver;
};

/// Panel that records pose pairs while the streams run and calibrates from them.
class LiveHandEyeCalibrationController : public LiveHandEyeController
{
	Q_OBJECT

public:
	explicit LiveHandEyeCalibrationController(LiveHandEyeCalibrationAlgorithm* algorithm, QWidget* parent = nullptr);
};

/// Panel that records pose pairs and evaluates a calibration against them.
class LiveHandEyeEvaluationController : public LiveHandEyeController
{
	Q_OBJECT

public:
	explicit LiveHandEyeEvaluationController(LiveHandEyeEvaluationAlgorithm* algorithm, QWidget* parent = nullptr);
};

}  // namespace Kestrova
