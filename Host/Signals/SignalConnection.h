#pragma once

namespace Kestrova {

/// Handle of one connection between a signal and a slot.
///
/// disconnect() may be called from any thread, also from inside the slot
/// itself. For a guarded signal, once disconnect() returns on a thread other
/// than the one running the slot, the slot is not running and never runs again.
class SignalConnection
{
public:
	virtual ~SignalConnection() = default;
	virtual void disconnect() = 0;
	virtual bool isConnected() const = 0;
};

}  // namespace Kestrova
