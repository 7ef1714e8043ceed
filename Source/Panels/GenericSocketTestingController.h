#pragma once

#include <memory>
#include <string>

#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Signals/SignalConnection.h"
#include "Host/Threading/MainThreadHandOver.h"

class QLineEdit;
class QPushButton;

namespace Kestrova {
namespace Robotics {

class GenericSocketTestingAlgorithm;

/// The panel of the raw socket tester: the connection parameters, a command
/// field with "Send Command" (enabled once connected) and a read-only field
/// showing the last message the device answered.
///
/// Threads: the panel lives on the GUI thread; received messages arrive on the
/// tester's receive thread and are handed to the GUI thread through m_handOver,
/// which the destructor closes first.
class GenericSocketTestingController : public DefaultAlgorithmController
{
	Q_OBJECT

public:
	explicit GenericSocketTestingController(GenericSocketTestingAlgorithm* algorithm);
	~GenericSocketTestingController() override;

	void init() override;
	bool onSendCustomCommand(const std::string& command);

	QPushButton* sendButton() const { return m_sendButton; }
	QLineEdit* commandEdit() const { return m_commandEdit; }
	QLineEdit* receivedEdit() const { return m_receivedEdit; }

public Q_SLOTS:
	void onCompute() override;

private:
	GenericSocketTestingAlgorithm* m_algorithm;
	QPushButton* m_sendButton = nullptr;
	QLineEdit* m_commandEdit = nullptr;
	QLineEdit* m_receivedEdit = nullptr;
	std::shared_ptr<SignalConnection> m_connection;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Robotics
}  // namespace Kestrova
