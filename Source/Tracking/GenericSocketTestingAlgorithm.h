#pragma once

#include <memory>
#include <string>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"
#include "Host/Signals/Signal.h"
#include "Host/Threading/StoppableThread.h"
#include "Source/Tracking/GenericSocketInterface.h"

namespace Kestrova {
namespace Robotics {

/// Talks to a device that speaks a raw TCP text protocol, by hand: compute
/// connects to "IP":"Port", sendCustomCommand sends a command followed by the
/// send separator, and every piece the device answers (cut at the receive
/// separator) is emitted on messageReceived. Separators are written with C
/// escapes ("\r\n").
///
/// Threads: compute, sendCustomCommand and the parameters belong to the thread
/// that runs algorithms (the GUI thread); the receive thread runs monitor and
/// emits messageReceived there. The socket interface guards its own separators,
/// so a command may rewrite them while the receive thread reads.
class GenericSocketTestingAlgorithm : public Algorithm
{
public:
	GenericSocketTestingAlgorithm();
	~GenericSocketTestingAlgorithm() override;

	/// Only for an empty selection.
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);

	/// Connects: once connected, later calls change nothing; after a failed
	/// attempt the next call tries again. Status 0 when connected, else 1.
	void compute() override;
	OwningDataList takeOutput() override { return {}; }

	/// Connects and, on success, starts the receive thread.
	bool connect();
	/// Stops and joins the receive thread; the connection stays.
	bool disconnect();
	/// Body of the receive thread.
	void monitor();

	/// Decodes C escapes (\' \" \? \\ \a \b \f \n \r \t \v); an unknown one is
	/// logged and its backslash dropped.
	static std::string escapeSequence(const std::string& text);
	std::string currentSendEscapeSequence() const;
	std::string currentReceiveEscapeSequence() const;

	/// Sends the command with the current separators; false before compute,
	/// when not connected, or for a frame over 127 bytes.
	bool sendCustomCommand(const std::string& command);

	/// Every non-empty received piece, on the receive thread.
	Signal<std::string> messageReceived;

	Parameter<std::string> ip{this, "IP", ""};
	Parameter<int> port{this, "Port", -1};
	Parameter<std::string> sendSeparatorSequence{this, "Send Separator Sequence", ""};
	Parameter<std::string> receiveSeparatorSequence{this, "Receive Separator Sequence", ""};

private:
	std::unique_ptr<Threading::StoppableThread> m_receiveThread;
	std::unique_ptr<GenericSocketInterface> m_socket;
};

}  // namespace Robotics
}  // namespace Kestrova
