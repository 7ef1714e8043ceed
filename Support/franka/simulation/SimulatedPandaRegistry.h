#pragma once

#include <memory>
#include <string>

namespace franka {
namespace simulation {

class SimulatedPanda;

/// The simulated controllers that franka::Robot can reach, by address (the text
/// a client connects to, compared exactly). An address no controller serves is
/// unreachable, as a robot that does not answer.
///
/// Threads: every function may be called from any thread; one mutex guards the map.
class SimulatedPandaRegistry
{
public:
	/// Serves the controller at the address; false, with nothing changed, when
	/// the address is taken or the controller is null.
	static bool serve(const std::string& address, std::shared_ptr<SimulatedPanda> panda);
	/// Ends serving the address; connections made before keep working.
	static void withdraw(const std::string& address);
	/// The controller at the address; null when none serves it.
	static std::shared_ptr<SimulatedPanda> find(const std::string& address);
};

/// Serves a new simulated controller at an address for its own lifetime.
class ScopedSimulatedPanda
{
public:
	/// Throws std::runtime_error when the address is taken.
	explicit ScopedSimulatedPanda(std::string address, std::shared_ptr<SimulatedPanda> panda = nullptr);
	~ScopedSimulatedPanda();
	ScopedSimulatedPanda(const ScopedSimulatedPanda&) = delete;
	ScopedSimulatedPanda& operator=(const ScopedSimulatedPanda&) = delete;

	SimulatedPanda& operator*() const { return *m_panda; }
	SimulatedPanda* operator->() const { return m_panda.get(); }
	const std::shared_ptr<SimulatedPanda>& panda() const { return m_panda; }
	const std::string& address() const { return m_address; }

private:
	std::string m_address;
	std::shared_ptr<SimulatedPanda> m_panda;
};

}  // namespace simulation
}  // namespace franka
