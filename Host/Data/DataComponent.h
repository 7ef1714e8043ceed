#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Host/Config/Configurable.h"

namespace Kestrova {

/// Extra information attached to a data object (calibrations, joint positions
/// of a trajectory, …). Components are owned by the list of their data object.
class DataComponentBase
{
public:
	virtual ~DataComponentBase() = default;
	/// Identifies the kind of component; also the key of the component factory.
	virtual std::string id() const = 0;
	virtual std::unique_ptr<DataComponentBase> clone() const = 0;
	/// Takes over the content of another component of the same kind.
	virtual bool assign(const DataComponentBase& other) = 0;
	virtual bool equals(const DataComponentBase& other) const = 0;
};

/// Base that implements clone, assign and equals for a copyable component
/// class T (which must offer operator==). It is also a Configurable: the host
/// stores a component as the Properties block its configuration writes (under
/// its id) and rebuilds it from the factory and configure when data is loaded;
/// a component with state beyond its parameters overrides both.
template <typename T>
class DataComponent : public DataComponentBase, public Configurable
{
public:
	std::unique_ptr<DataComponentBase> clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
	bool assign(const DataComponentBase& other) override
	{
		auto* same = dynamic_cast<const T*>(&other);
		if (!same)
			return false;
		static_cast<T&>(*this) = *same;
		return true;
	}
	bool equals(const DataComponentBase& other) const override
	{
		auto* same = dynamic_cast<const T*>(&other);
		return same && static_cast<const T&>(*this) == *same;
	}
};

/// The components of one data object. Adding a component whose id is already
/// present replaces the earlier one, so each kind occurs at most once.
class DataComponentList
{
public:
	DataComponentList() = default;
	DataComponentList(const DataComponentList& other);
	DataComponentList& operator=(const DataComponentList& other);
	DataComponentList(DataComponentList&&) = default;
	DataComponentList& operator=(DataComponentList&&) = default;

	/// Takes ownership; returns the stored component.
	DataComponentBase* add(std::unique_ptr<DataComponentBase> component);
	template <typename T, typename... Args>
	T& addOrGet(Args&&... args)
	{
		if (T* existing = get<T>())
			return *existing;
		return static_cast<T&>(*add(std::make_unique<T>(std::forward<Args>(args)...)));
	}
	/// The component of exactly this type, or null.
	template <typename T>
	T* get() const
	{
		for (const auto& c : m_components)
		{
			const DataComponentBase& component = *c;
			if (typeid(component) == typeid(T))
				return static_cast<T*>(c.get());
		}
		return nullptr;
	}
	DataComponentBase* getById(const std::string& id) const;
	bool remove(const std::string& id);
	size_t size() const { return m_components.size(); }
	bool empty() const { return m_components.empty(); }
	std::vector<DataComponentBase*> all() const;

private:
	std::vector<std::unique_ptr<DataComponentBase>> m_components;
};

}  // namespace Kestrova
