#pragma once

#include <string>
#include <type_traits>

#include "Host/Config/Configurable.h"
#include "Host/Config/ParameterBase.h"
#include "Host/Config/Properties.h"

namespace Kestrova {

/// A parameter whose value is itself a Configurable T (a marker configuration,
/// say): it is stored as the sub-block named by its key, which T reads and
/// writes with its own configure and configuration. A block without that
/// sub-block leaves the value unchanged.
///
/// Owned and used on one thread at a time, like its owner; no locks.
template <typename T>
class SubProperty : public ParameterBase
{
	static_assert(std::is_base_of_v<Configurable, T>, "a sub-property holds a Configurable");

public:
	SubProperty(Configurable* owner, std::string name, T defaultValue = T())
		: ParameterBase(owner, std::move(name))
		, m_value(defaultValue)
		, m_default(std::move(defaultValue))
	{}

	T& value() { return m_value; }
	const T& value() const { return m_value; }
	/// Emits the change signal; T offers no comparison this class could rely on.
	void setValue(const T& value)
	{
		m_value = value;
		notifyValueChanged();
	}
	const T& defaultValue() const { return m_default; }

	bool configure(const Properties* properties) override
	{
		const Properties* block = properties ? properties->subProperties(name()) : nullptr;
		if (!block)
			return false;
		m_value.configure(block);
		notifyValueChanged();
		return true;
	}

	void configuration(Properties* properties) const override
	{
		if (!properties)
			return;
		properties->removeSubProperties(name());
		m_value.configuration(properties->addSubProperties(name()));
	}

	void resetToDefault() override { setValue(m_default); }

private:
	T m_value;
	T m_default;
};

}  // namespace Kestrova
