#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Host/Signals/SignalConnection.h"

namespace Kestrova {

/// Owns the connections made on its behalf and ends them when it is destroyed,
/// so that a slot capturing the receiver never runs on a dead object.
/// Derived classes that own slots touching their own members should call
/// disconnectAll() first thing in their destructor.
class SignalReceiver
{
public:
	SignalReceiver() = default;
	SignalReceiver(const SignalReceiver&) = delete;
	SignalReceiver& operator=(const SignalReceiver&) = delete;
	virtual ~SignalReceiver();

	/// Ends every connection of this receiver; for guarded signals no slot of it
	/// runs any more once this returns (except one that called this function).
	void disconnectAll();

	/// Used by signals when connecting on behalf of this receiver.
	void addConnection(std::shared_ptr<SignalConnection> connection) const;

private:
	mutable std::mutex m_mutex;
	mutable std::vector<std::shared_ptr<SignalConnection>> m_connections;
};

}  // namespace Kestrova
