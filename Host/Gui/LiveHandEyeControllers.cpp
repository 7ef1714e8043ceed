/*
 * Extends the default panel with Record and Clear buttons and a label with the pose-pair count.
 * The algorithm's sample signal may fire on another thread, so its callback only posts a task
 * through m_handOver. The destructor closes that hand-over, then disconnects.
 */
#include "Host/Gui/LiveHandEyeControllers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Host/Vision/LiveHandEyeCalibrationAlgorithm.h"
#include "Host/Vision/LiveHandEyeEvaluationAlgorithm.h"

namespace Kestrova {

LiveHandEyeController::LiveHandEyeController(LiveHandEyeAlgorithmBase* algorithm, const std::string& title, QWidget* parent)
	: DefaultAlgorithmController(algorithm, title, true, false, parent)
	, m_liveAlgorithm(algorithm)
{}

LiveHandEyeController::~LiveHandEyeController()
{
	m_handOver.close();
	// The connection stays null if init() never ran.
	if (m_samplesChanged)
		m_samplesChanged->disconnect();
}

void LiveHandEyeController::init()
{
	DefaultAlgorithmController::init();
	auto* row = new QHBoxLayout();
	m_record = new QPushButton(tr("Record sample"), this);
	m_clear = new QPushButton(tr("Clear samples"), this);
	m_samples = new QLabel(this);
	row->addWidget(m_record);
	row->addWidget(m_clear);
	row->addWidget(m_samples, 1);
	if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
		box->insertLayout(box->count() - 2, row);
	connect(m_record, &QPushButton::clicked, this, [this] { m_liveAlgorithm->recordSample(); });
	connect(m_clear, &QPushButton::clicked, this, [this] { m_liveAlgorithm->clearSamples(); });
	m_samplesChanged = m_liveAlgorithm->signalSamplesChanged.connect(
		[this, handOver = m_handOver.handle()] { handOver.post([this] { showSampleCount(); }); });
	// Shows the current count before any signal arrives.
	showSampleCount();
}

void LiveHandEyeController::onCompute()
{
	DefaultAlgorithmController::onCompute();
	// The calibration writes its result into a parameter the panel shows.
	updatePropertiesWidget();
}

void LiveHandEyeController::showSampleCount()
{
	if (m_samples)
		m_samples->setText(tr("%n pose pair(s)", nullptr, m_liveAlgorithm->numSamples()));
}

LiveHandEyeCalibrationController::LiveHandEyeCalibrationController(LiveHandEyeCalibrationAlgorithm* algorithm, QWidget* parent)
	: LiveHandEyeController(algorithm, "Hand-eye calibration", parent)
{}

LiveHandEyeEvaluationController::LiveHandEyeEvaluationController(LiveHandEyeEvaluationAlgorithm* algorithm, QWidget* parent)
	: LiveHandEyeController(algorithm, "Hand-eye evaluation", parent)
{}

}  // namespace Kestrova
