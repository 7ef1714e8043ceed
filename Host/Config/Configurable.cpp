#include "Host/Config/Configurable.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "Host/Config/ParameterBase.h"
#include "Host/Config/Properties.h"

namespace Kestrova {
namespace {

/// A Configurable being copy-constructed whose parameters have not all been
/// copied yet.
struct CopyInProgress
{
	const Configurable* source = nullptr;
	Configurable* copy = nullptr;
	size_t parameterCount = 0;
};

/// The copies in progress on one thread, newest last. Copy construction runs
/// on one thread from start to end, so no other thread needs to see them. A
/// fixed array, so that it is trivially destroyed: Configurables with static
/// storage may still be destroyed after it at exit.
struct CopiesInProgress
{
	// Enough for copies nested as deep as any configuration tree; when full,
	// the oldest record (whose copy has long finished) is dropped.
	std::array<CopyInProgress, 32> records;
	size_t count = 0;

	void add(const CopyInProgress& record)
	{
		if (count == records.size())
			removeAt(0);
		records[count++] = record;
	}
	void removeAt(size_t index)
	{
		std::copy(records.begin() + static_cast<std::ptrdiff_t>(index) + 1, records.begin() + static_cast<std::ptrdiff_t>(count),
			records.begin() + static_cast<std::ptrdiff_t>(index));
		--count;
	}
	void removeCopy(const Configurable* copy)
	{
		for (size_t i = count; i-- > 0;)
			if (records[i].copy == copy)
				removeAt(i);
	}
};

thread_local CopiesInProgress t_copiesInProgress;

}  // namespace

Configurable::Configurable(const Configurable& other)
{
	// The members of the deriving class are copied after this base: each
	// Parameter member then finds this record and registers here.
	if (!other.m_parameters.empty())
		t_copiesInProgress.add({&other, this, other.m_parameters.size()});
}

Configurable& Configurable::operator=(const Configurable& other)
{
	if (this == &other)
		return *this;
	const std::vector<ParameterBase*> parameters = m_parameters;
	for (ParameterBase* target : parameters)
		if (const ParameterBase* source = other.parameter(target->name()))
		{
			Properties value;
			source->configuration(&value);
			target->configure(&value);
		}
	return *this;
}

Configurable::~Configurable()
{
	for (ParameterBase* parameter : m_parameters)
		parameter->m_owner = nullptr;
	t_copiesInProgress.removeCopy(this);
}

Configurable* Configurable::ownerOfCopy(const ParameterBase& source, const ParameterBase& copy)
{
	if (!source.m_owner)
		return nullptr;
	// The copy belongs to the new object only when it sits at the same offset
	// from it as the source from its owner: a member copied with its object.
	const auto offset = reinterpret_cast<std::uintptr_t>(&source) - reinterpret_cast<std::uintptr_t>(source.m_owner);
	for (size_t i = t_copiesInProgress.count; i-- > 0;)
	{
		const CopyInProgress& record = t_copiesInProgress.records[i];
		if (record.source != source.m_owner ||
			reinterpret_cast<std::uintptr_t>(record.copy) + offset != reinterpret_cast<std::uintptr_t>(&copy))
			continue;
		Configurable* owner = record.copy;
		if (owner->m_parameters.size() + 1 >= record.parameterCount)
			t_copiesInProgress.removeAt(i);
		return owner;
	}
	return nullptr;
}

void Configurable::configure(const Properties* properties)
{
	if (!properties)
		return;
	// A change handler may register or unregister parameters meanwhile.
	const std::vector<ParameterBase*> parameters = m_parameters;
	for (ParameterBase* parameter : parameters)
		parameter->configure(properties);
}

void Configurable::configuration(Properties* properties) const
{
	if (!properties)
		return;
	for (const ParameterBase* parameter : m_parameters)
		parameter->configuration(properties);
}

void Configurable::configureDefaults()
{
	const std::vector<ParameterBase*> parameters = m_parameters;
	for (ParameterBase* parameter : parameters)
		parameter->resetToDefault();
}

void Configurable::registerParameter(ParameterBase* parameter)
{
	if (!parameter || std::find(m_parameters.begin(), m_parameters.end(), parameter) != m_parameters.end())
		return;
	if (parameter->m_owner)
		parameter->m_owner->unregisterParameter(parameter);
	m_parameters.push_back(parameter);
	parameter->m_owner = this;
}

void Configurable::unregisterParameter(ParameterBase* parameter)
{
	auto it = std::find(m_parameters.begin(), m_parameters.end(), parameter);
	if (it == m_parameters.end())
		return;
	m_parameters.erase(it);
	parameter->m_owner = nullptr;
}

ParameterBase* Configurable::parameter(const std::string& name) const
{
	for (ParameterBase* parameter : m_parameters)
		if (parameter->name() == name)
			return parameter;
	return nullptr;
}

}  // namespace Kestrova
