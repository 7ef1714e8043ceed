/*
 * Builds the socket tester's panel: a command field whose text is sent through the algorithm when
 * the send button is clicked, and a disabled field showing the last received message. Messages
 * arrive through the algorithm's messageReceived signal and are posted to the GUI thread through
 * m_handOver. On each compute the send button is enabled only while the algorithm's status is 0.
 */
#include "Source/Panels/GenericSocketTestingController.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Host/Core/Log.h"
#include "Source/Tracking/GenericSocketTestingAlgorithm.h"

namespace Kestrova {
namespace Robotics {

GenericSocketTestingController::GenericSocketTestingController(GenericSocketTestingAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, false)
	, m_algorithm(algorithm)
{}

GenericSocketTestingController::~GenericSocketTestingController()
{
	// The hand-over is closed before the signal connection ends, as the header requires.
	m_handOver.close();
	if (m_connection)
		m_connection->disconnect();
}

void GenericSocketTestingController::init()
{
	DefaultAlgorithmController::init();
	m_commandEdit = new QLineEdit(this);
	m_sendButton = new QPushButton("Send Command", this);
	QObject::connect(
		m_sendButton, &QPushButton::clicked, this, [this] { onSendCustomCommand(m_commandEdit->text().toUtf8().toStdString()); });
	m_receivedEdit = new QLineEdit(this);
	m_receivedEdit->setEnabled(false);

	m_connection = m_algorithm->messageReceived.connect([this, handOver = m_handOver.handle()](std::string message) {
		Log::log(Log::Info, "", "Received: " + message);
		// The explicit length keeps a message that holds zero bytes whole.
		const QString text = QString::fromUtf8(message.data(), static_cast<int>(message.size()));
		handOver.post([this, text] { m_receivedEdit->setText(text); });
	});

	if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
	{
		box->addWidget(m_commandEdit);
		box->addWidget(m_sendButton);
		box->addWidget(m_receivedEdit);
	}
	// The button stays disabled until a compute finds status 0.
	m_sendButton->setEnabled(false);
}

bool GenericSocketTestingController::onSendCustomCommand(const std::string& command)
{
	return m_algorithm->sendCustomCommand(command);
}

void GenericSocketTestingController::onCompute()
{
	DefaultAlgorithmController::onCompute();
	if (m_sendButton)
		m_sendButton->setEnabled(m_algorithm->status() == 0);
}

}  // namespace Robotics
}  // namespace Kestrova
