/*
 * Keeps a factory's descriptors: each is registered under a unique id, found by linear search in
 * registration order, and turned into an algorithm through its create function. Plain and I/O
 * algorithms share one list and are told apart by the io flag when filtering by input
 * compatibility.
 */
#include "Host/Algorithms/AlgorithmFactory.h"

#include "Host/Core/StringUtils.h"

namespace Kestrova {

// For example, "Robotics;Create Robot Stream" gives "Create Robot Stream"; when split returns no
// parts, the title is returned whole.
std::string AlgorithmFactory::Descriptor::displayName() const
{
	auto parts = String::split(title, ";");
	return parts.empty() ? title : parts.back();
}

AlgorithmFactory::AlgorithmFactory(std::string name, bool visible)
	: m_name(std::move(name))
	, m_visible(visible)
{}

AlgorithmFactory::~AlgorithmFactory() = default;

// Hands the inputs straight to the descriptor's create function; an unknown id or a descriptor
// without create gives null.
std::unique_ptr<Algorithm> AlgorithmFactory::instantiateAlgorithm(const std::string& id, const DataList& inputs) const
{
	const Descriptor* descriptor = algorithmDescriptor(id);
	if (!descriptor || !descriptor->create)
		return nullptr;
	return descriptor->create(inputs);
}

std::unique_ptr<IoAlgorithm> AlgorithmFactory::instantiateIoAlgorithm(const std::string& id) const
{
	const Descriptor* descriptor = algorithmDescriptor(id);
	if (!descriptor || !descriptor->io)
		return nullptr;
	// I/O algorithms are made with an empty input list; if the object made is not an IoAlgorithm,
	// it is destroyed when this pointer goes out of scope and null is returned.
	std::unique_ptr<Algorithm> algorithm = descriptor->create(DataList());
	if (auto* io = dynamic_cast<IoAlgorithm*>(algorithm.get()))
	{
		// Released before it is rewrapped, so that only the returned pointer owns the object.
		algorithm.release();
		return std::unique_ptr<IoAlgorithm>(io);
	}
	return nullptr;
}

std::vector<const AlgorithmFactory::Descriptor*> AlgorithmFactory::compatibleDescriptors(const DataList& inputs) const
{
	std::vector<const Descriptor*> result;
	// A descriptor without a compatible function is never listed.
	for (const auto& d : m_descriptors)
		if (!d.io && d.compatible && d.compatible(inputs))
			result.push_back(&d);
	return result;
}

std::vector<const AlgorithmFactory::Descriptor*> AlgorithmFactory::compatibleIoDescriptors(const DataList& inputs) const
{
	std::vector<const Descriptor*> result;
	for (const auto& d : m_descriptors)
		if (d.io && d.compatible && d.compatible(inputs))
			result.push_back(&d);
	return result;
}

// Always empty here; lookup of I/O descriptors by path is left to overriding factories.
std::vector<const AlgorithmFactory::Descriptor*> AlgorithmFactory::compatibleIoDescriptors(const Filesystem::Path&) const
{
	return {};
}

bool AlgorithmFactory::describeInputs(const std::string& id, std::string inputsNeeded)
{
	for (auto& d : m_descriptors)
		if (d.id == id)
		{
			d.inputsNeeded = std::move(inputsNeeded);
			return true;
		}
	return false;
}

const AlgorithmFactory::Descriptor* AlgorithmFactory::algorithmDescriptor(const std::string& id) const
{
	for (const auto& d : m_descriptors)
		if (d.id == id)
			return &d;
	return nullptr;
}

std::vector<const AlgorithmFactory::Descriptor*> AlgorithmFactory::ioAlgorithmDescriptors() const
{
	std::vector<const Descriptor*> result;
	for (const auto& d : m_descriptors)
		if (d.io)
			result.push_back(&d);
	return result;
}

std::string AlgorithmFactory::idOfType(const std::type_index& type) const
{
	auto it = m_typeToId.find(type);
	return it == m_typeToId.end() ? std::string() : it->second;
}

// The pointers other methods return point into m_descriptors, so they stay valid only while no
// descriptor is added afterwards.
bool AlgorithmFactory::registerDescriptor(Descriptor descriptor)
{
	if (!descriptor.create || algorithmDescriptor(descriptor.id))
		return false;
	m_descriptors.push_back(std::move(descriptor));
	return true;
}

}  // namespace Kestrova
