#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Host/Algorithms/AlgorithmControllerFactory.h"
#include "Host/Algorithms/AlgorithmFactory.h"

namespace Kestrova {

/// Every algorithm and controller factory the host knows, in the order the
/// plug-ins were loaded. The registry does not own the factories.
class FactoryRegistry
{
public:
	static FactoryRegistry& get();

	void addAlgorithmFactory(AlgorithmFactory* factory);
	void removeAlgorithmFactory(AlgorithmFactory* factory);
	void addControllerFactory(AlgorithmControllerFactory* factory);
	void removeControllerFactory(AlgorithmControllerFactory* factory);

	/// Factories in precedence order: those asked to be in front first.
	std::vector<AlgorithmFactory*> algorithmFactories() const;
	std::vector<AlgorithmControllerFactory*> controllerFactories() const;

	/// A new algorithm for the full id ("Robotics.CreateRobotStream") when its
	/// inputs suit it; the caller owns it. Null otherwise.
	Algorithm* instantiateAlgorithm(const std::string& fullId, const DataList& inputs) const;
	const AlgorithmFactory::Descriptor* descriptor(const std::string& fullId) const;
	/// The first controller any controller factory makes for the algorithm.
	AlgorithmController* createController(Algorithm* algorithm) const;

private:
	FactoryRegistry() = default;

	mutable std::mutex m_mutex;
	std::vector<AlgorithmFactory*> m_algorithmFactories;
	std::vector<AlgorithmControllerFactory*> m_controllerFactories;
};

}  // namespace Kestrova
