/*
 * Keeps a process-wide map from an address string to a shared SimulatedPanda, guarded by one mutex
 * and created on first use. serve adds an entry only when the address is free, and find hands out
 * a shared copy that keeps its controller alive after a later withdraw. withdraw removes the entry
 * and lets the controller be destroyed outside the lock. ScopedSimulatedPanda pairs serve in its
 * constructor with withdraw in its destructor.
 */
#include "Support/franka/simulation/SimulatedPandaRegistry.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "Support/franka/simulation/SimulatedPanda.h"

namespace franka {
namespace simulation {

namespace {

struct Registry
{
	std::mutex mutex;
	std::map<std::string, std::shared_ptr<SimulatedPanda>> pandas;
};

Registry& registry()
{
	// A function-local static is initialised once, on first use, even when threads race for it.
	static Registry instance;
	return instance;
}

}  // namespace

bool SimulatedPandaRegistry::serve(const std::string& address, std::shared_ptr<SimulatedPanda> panda)
{
	if (!panda)
		return false;
	Registry& r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	// emplace never overwrites: an existing address leaves the map unchanged and yields false.
	return r.pandas.emplace(address, std::move(panda)).second;
}

void SimulatedPandaRegistry::withdraw(const std::string& address)
{
	std::shared_ptr<SimulatedPanda> withdrawn;
	Registry& r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	auto it = r.pandas.find(address);
	if (it == r.pandas.end())
		return;
	// Destroyed after the lock is released: the controller's destructor joins its loop.
	withdrawn = std::move(it->second);
	r.pandas.erase(it);
}

std::shared_ptr<SimulatedPanda> SimulatedPandaRegistry::find(const std::string& address)
{
	Registry& r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	auto it = r.pandas.find(address);
	// Returns a copy of the shared pointer, so the caller's controller survives a withdraw that
	// happens meanwhile.
	return it == r.pandas.end() ? nullptr : it->second;
}

ScopedSimulatedPanda::ScopedSimulatedPanda(std::string address, std::shared_ptr<SimulatedPanda> panda)
	: m_address(std::move(address))
	, m_panda(panda ? std::move(panda) : std::make_shared<SimulatedPanda>())
{
	if (!SimulatedPandaRegistry::serve(m_address, m_panda))
		throw std::runtime_error("A simulated Panda already serves the address " + m_address);
}

ScopedSimulatedPanda::~ScopedSimulatedPanda()
{
	// The controller stops here only when no one else still holds a shared pointer to it.
	SimulatedPandaRegistry::withdraw(m_address);
}

}  // namespace simulation
}  // namespace franka
