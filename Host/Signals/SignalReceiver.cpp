#include "Host/Signals/SignalReceiver.h"

#include <algorithm>

namespace Kestrova {

SignalReceiver::~SignalReceiver()
{
	disconnectAll();
}

void SignalReceiver::disconnectAll()
{
	// Disconnect outside our lock: disconnecting waits for running guarded slots,
	// which may themselves connect through this receiver meanwhile. Those new
	// connections are ended by the next round, so none survives this call.
	for (;;)
	{
		std::vector<std::shared_ptr<SignalConnection>> connections;
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			connections.swap(m_connections);
		}
		if (connections.empty())
			return;
		for (auto& connection : connections)
			connection->disconnect();
	}
}

void SignalReceiver::addConnection(std::shared_ptr<SignalConnection> connection) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_connections.erase(
		std::remove_if(m_connections.begin(), m_connections.end(), [](const auto& c) { return !c->isConnected(); }),
		m_connections.end());
	m_connections.push_back(std::move(connection));
}

}  // namespace Kestrova
