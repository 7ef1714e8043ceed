#pragma once

#include <map>
#include <string>

#include "Host/Config/ParamType.h"
#include "Host/Signals/Signal.h"

namespace Kestrova {

class Configurable;
class Properties;

/// The type-independent part of a named configuration value (see Parameter<T>):
/// its name, its attributes ("label", "values", "keys", "read-only", "hidden",
/// "min", "max", ...), its editor type, its owner and its change signal.
///
/// Owned and used on one thread at a time, like its owner; no locks.
class ParameterBase
{
public:
	using Attributes = std::map<std::string, std::string>;

	/// Registers with the owner when there is one.
	ParameterBase(Configurable* owner, std::string name);
	/// Copies name, attributes and type. A copy made while its owner is being
	/// copy-constructed registers with that copy (see Configurable).
	ParameterBase(const ParameterBase& other);
	/// Copies attributes and type; the name and the owner stay.
	ParameterBase& operator=(const ParameterBase& other);
	/// Unregisters from the owner.
	virtual ~ParameterBase();

	const std::string& name() const { return m_name; }
	Configurable* owner() const { return m_owner; }

	void setLabel(const std::string& label) { setAttribute("label", label); }
	/// The "label" attribute, empty when unset.
	std::string label() const { return attribute("label"); }

	void setAttribute(const std::string& key, const std::string& value) { m_attributes[key] = value; }
	/// The attribute's value, empty when unset.
	std::string attribute(const std::string& key) const;
	bool hasAttribute(const std::string& key) const { return m_attributes.count(key) > 0; }
	bool removeAttribute(const std::string& key) { return m_attributes.erase(key) > 0; }
	const Attributes& attributes() const { return m_attributes; }

	void setParamType(PropertiesDetail::ParamType type) { m_type = type; }
	PropertiesDetail::ParamType paramType() const { return m_type; }

	/// Takes the value of the block's key; false (value unchanged) when the block
	/// is null, lacks the key or holds a text that is not a value of this type.
	virtual bool configure(const Properties* properties) = 0;
	/// Writes value, default, type and attributes under the name; nothing for null.
	virtual void configuration(Properties* properties) const = 0;
	virtual void resetToDefault() = 0;

	/// Emitted after the value changed to a different one.
	Signal<> signalValueChanged;

protected:
	/// Emits the change signal of this parameter, then that of its owner.
	void notifyValueChanged();
	/// Writes type and attributes of an existing key.
	void writeDescription(Properties& properties) const;

private:
	friend class Configurable;

	Configurable* m_owner = nullptr;
	std::string m_name;
	Attributes m_attributes;
	PropertiesDetail::ParamType m_type = PropertiesDetail::Automatic;
};

}  // namespace Kestrova
