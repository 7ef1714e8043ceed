#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Algorithms/IoAlgorithm.h"
#include "Host/Core/Flags.h"
#include "Host/Core/Path.h"

namespace Kestrova {

/// A named set of algorithm descriptors, in registration order. Filled while a
/// plug-in is constructed and only read afterwards.
class AlgorithmFactory
{
public:
	struct Descriptor
	{
		enum class AlgorithmAttributes : unsigned
		{
			None = 0,
			Hidden = 1
		};

		std::string id;
		std::string title;
		Flags<AlgorithmAttributes> attributes;
		bool io = false;
		std::function<std::unique_ptr<Algorithm>(const DataList&)> create;
		std::function<bool(const DataList&)> compatible;
		/// What the algorithm needs as input, in the user's words ("exactly one
		/// robot stream"); shown when the selection does not suit it. Empty: unknown.
		std::string inputsNeeded;

		/// The part of the title after the last ';' (the whole title without one).
		std::string displayName() const;
	};

	AlgorithmFactory(std::string name, bool visible);
	AlgorithmFactory(const AlgorithmFactory&) = delete;
	AlgorithmFactory& operator=(const AlgorithmFactory&) = delete;
	virtual ~AlgorithmFactory();

	const std::string& name() const { return m_name; }

	/// A new algorithm for the full id when the inputs suit it, else null.
	virtual std::unique_ptr<Algorithm> instantiateAlgorithm(const std::string& id, const DataList& inputs) const;
	virtual std::unique_ptr<IoAlgorithm> instantiateIoAlgorithm(const std::string& id) const;
	virtual std::vector<const Descriptor*> compatibleDescriptors(const DataList& inputs) const;
	virtual std::vector<const Descriptor*> compatibleIoDescriptors(const DataList& inputs) const;
	virtual std::vector<const Descriptor*> compatibleIoDescriptors(const Filesystem::Path& path) const;
	virtual const Descriptor* algorithmDescriptor(const std::string& id) const;
	virtual const std::vector<Descriptor>& algorithmDescriptors() const { return m_descriptors; }
	virtual std::vector<const Descriptor*> ioAlgorithmDescriptors() const;
	/// Makes this factory's algorithms appear before those of other factories.
	virtual void addAlgorithmFactoryToFront() { m_inFront = true; }

	bool isInFront() const { return m_inFront; }
	bool isVisible() const { return m_visible; }
	/// The full id registered for an algorithm class, or "".
	std::string idOfType(const std::type_index& type) const;

protected:
	/// Stores the descriptor; refuses one without creation function or with an id already present.
	bool registerDescriptor(Descriptor descriptor);
	/// Sets what the algorithm of the full id needs as input; false for an unknown id.
	bool describeInputs(const std::string& id, std::string inputsNeeded);

	std::string m_name;
	std::vector<Descriptor> m_descriptors;
	std::unordered_map<std::type_index, std::string> m_typeToId;

private:
	bool m_visible;
	bool m_inFront = false;
};

}  // namespace Kestrova
