/*
 * Gives each parameter its name, editor type, attributes and owner link: a new parameter registers
 * with its owner when one is given, a copy registers with the Configurable then being
 * copy-constructed, and destruction unregisters it.
 */
#include "Host/Config/ParameterBase.h"

#include "Host/Config/Configurable.h"
#include "Host/Config/Properties.h"

namespace Kestrova {

ParameterBase::ParameterBase(Configurable* owner, std::string name)
	: m_name(std::move(name))
{
	if (owner)
		owner->registerParameter(this);
}

ParameterBase::ParameterBase(const ParameterBase& other)
	: m_name(other.m_name)
	, m_attributes(other.m_attributes)
	, m_type(other.m_type)
{
	// m_owner is not copied, so without a Configurable under copy construction the copy stays
	// unregistered.
	if (Configurable* owner = Configurable::ownerOfCopy(other, *this))
		owner->registerParameter(this);
}

ParameterBase& ParameterBase::operator=(const ParameterBase& other)
{
	m_attributes = other.m_attributes;
	m_type = other.m_type;
	return *this;
}

ParameterBase::~ParameterBase()
{
	if (m_owner)
		m_owner->unregisterParameter(this);
}

std::string ParameterBase::attribute(const std::string& key) const
{
	auto it = m_attributes.find(key);
	return it == m_attributes.end() ? std::string() : it->second;
}

void ParameterBase::notifyValueChanged()
{
	signalValueChanged.emitSignal();
	if (m_owner)
		m_owner->signalParametersChanged.emitSignal();
}

void ParameterBase::writeDescription(Properties& properties) const
{
	// Both setters change nothing when the key is missing, so Parameter::configuration writes the
	// value before calling this.
	properties.setParamType(m_name, m_type);
	properties.setParamAttributes(m_name, m_attributes);
}

}  // namespace Kestrova
