#pragma once

#include <string>

#include "Host/Config/ParameterBase.h"
#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"

namespace Kestrova {

/// A named, typed configuration value with a default, registered with its owning
/// Configurable, which reads and writes it through Properties by its name.
/// T is any type a Properties block can hold: bool, integers, float, double,
/// std::string, enumerations (stored as their integer), Eigen vectors and
/// matrices, std::vector of numbers.
///
/// Copies are member-wise (value, default, name, type, attributes). Owned and
/// used on one thread at a time, like its owner; no locks.
template <typename T>
class Parameter : public ParameterBase
{
public:
	/// Value and default are both defaultValue.
	Parameter(Configurable* owner, std::string name, T defaultValue)
		: ParameterBase(owner, std::move(name))
		, m_value(defaultValue)
		, m_default(std::move(defaultValue))
	{}
	Parameter(const Parameter& other) = default;
	/// Copies value (emitting the change signal when it differs), default, type
	/// and attributes; the name and the owner stay.
	Parameter& operator=(const Parameter& other)
	{
		if (this != &other)
		{
			ParameterBase::operator=(other);
			m_default = other.m_default;
			setValue(other.m_value);
		}
		return *this;
	}
	Parameter& operator=(const T& value)
	{
		setValue(value);
		return *this;
	}

	const T& value() const { return m_value; }
	/// Emits the change signal only when the new value differs.
	void setValue(const T& value)
	{
		if (isEqual(m_value, value))
			return;
		m_value = value;
		notifyValueChanged();
	}

	const T& defaultValue() const { return m_default; }
	void setDefaultValue(const T& value) { m_default = value; }

	bool configure(const Properties* properties) override
	{
		if (!properties || !properties->hasParam(name()))
			return false;
		T value{};
		if (!properties->param(name(), value))
		{
			static const char* const logCategory = "Parameter";
			std::string text;
			properties->param(name(), text);
			Log::log(Log::Warning, logCategory,
				"The value \"" + text + "\" of parameter \"" + name() + "\" does not fit its type; it keeps its current value");
			return false;
		}
		setValue(value);
		return true;
	}

	void configuration(Properties* properties) const override
	{
		if (!properties)
			return;
		properties->setParam(name(), m_value);
		properties->setParamDefault(name(), m_default);
		writeDescription(*properties);
	}

	void resetToDefault() override { setValue(m_default); }

private:
	static bool isEqual(const T& a, const T& b)
	{
		if constexpr (std::is_base_of_v<Eigen::DenseBase<T>, T>)
			return a.rows() == b.rows() && a.cols() == b.cols() && a == b;
		else
			return a == b;
	}

	T m_value;
	T m_default;
};

}  // namespace Kestrova
