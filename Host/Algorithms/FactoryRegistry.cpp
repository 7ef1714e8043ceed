/*
 * Keeps the process-wide lists of algorithm and controller factories behind one mutex and ignores
 * null or duplicate additions. Lookups copy a list under the lock and query the factories only
 * afterwards, so no factory call is made while the registry lock is held.
 */
#include "Host/Algorithms/FactoryRegistry.h"

#include <algorithm>

namespace Kestrova {

FactoryRegistry& FactoryRegistry::get()
{
	// A function-local static, built once and thread-safely on first use.
	static FactoryRegistry instance;
	return instance;
}

void FactoryRegistry::addAlgorithmFactory(AlgorithmFactory* factory)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (factory && std::find(m_algorithmFactories.begin(), m_algorithmFactories.end(), factory) == m_algorithmFactories.end())
		m_algorithmFactories.push_back(factory);
}

void FactoryRegistry::removeAlgorithmFactory(AlgorithmFactory* factory)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// Removes every occurrence; removing an absent factory does nothing.
	m_algorithmFactories.erase(
		std::remove(m_algorithmFactories.begin(), m_algorithmFactories.end(), factory), m_algorithmFactories.end());
}

void FactoryRegistry::addControllerFactory(AlgorithmControllerFactory* factory)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (factory && std::find(m_controllerFactories.begin(), m_controllerFactories.end(), factory) == m_controllerFactories.end())
		m_controllerFactories.push_back(factory);
}

void FactoryRegistry::removeControllerFactory(AlgorithmControllerFactory* factory)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_controllerFactories.erase(
		std::remove(m_controllerFactories.begin(), m_controllerFactories.end(), factory), m_controllerFactories.end());
}

std::vector<AlgorithmFactory*> FactoryRegistry::algorithmFactories() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// Two passes keep load order within each group: A, B (in front), C gives B, A, C.
	std::vector<AlgorithmFactory*> ordered;
	for (auto* f : m_algorithmFactories)
		if (f->isInFront())
			ordered.push_back(f);
	for (auto* f : m_algorithmFactories)
		if (!f->isInFront())
			ordered.push_back(f);
	return ordered;
}

std::vector<AlgorithmControllerFactory*> FactoryRegistry::controllerFactories() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_controllerFactories;
}

// The first factory in precedence order that knows the id wins, so a front factory shadows the
// same id in later ones.
const AlgorithmFactory::Descriptor* FactoryRegistry::descriptor(const std::string& fullId) const
{
	for (auto* factory : algorithmFactories())
		if (auto* d = factory->algorithmDescriptor(fullId))
			return d;
	return nullptr;
}

Algorithm* FactoryRegistry::instantiateAlgorithm(const std::string& fullId, const DataList& inputs) const
{
	const AlgorithmFactory::Descriptor* d = descriptor(fullId);
	if (!d || !d->create)
		return nullptr;
	return d->create(inputs).release();
}

// Returns the first non-null controller, asking the factories in registration order.
AlgorithmController* FactoryRegistry::createController(Algorithm* algorithm) const
{
	for (auto* factory : controllerFactories())
		if (AlgorithmController* controller = factory->create(algorithm))
			return controller;
	return nullptr;
}

}  // namespace Kestrova
