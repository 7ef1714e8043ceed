#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Host/Config/ParamType.h"
#include "Host/Config/ValueText.h"
#include "Host/Core/Flags.h"

namespace Kestrova {
namespace PropertiesDetail {

/// How Properties::copyFrom merges one block into another.
enum class CopyOption : unsigned
{
	/// Every value, default, type and attribute, and every sub-block.
	None = 0,
	/// Only parameters and sub-blocks that the target already has.
	ExistingOnly = 1,
	/// Only values: defaults, types and attributes of the target stay.
	ValuesOnly = 2,
	/// Sub-blocks are left out.
	SkipSubProperties = 4
};

}  // namespace PropertiesDetail

/// A named block of configuration: typed parameters by key, attributes of the
/// block, and named sub-blocks. Keys and sub-blocks keep the order in which they
/// were added.
///
/// Every value is held as text (numbers in their shortest exact form, lists and
/// matrices as their elements row by row, each followed by one blank), so any
/// parameter can be read as any type whose text form fits: an integer as a
/// double, "1000 1000 1000 " as an Eigen::Vector3d or a std::vector<double>.
///
/// A plain value type: copies are deep. Not synchronised; a block shared
/// between threads must be guarded by its owner.
class Properties
{
public:
	using Attributes = std::map<std::string, std::string>;
	using CopyOptions = Flags<PropertiesDetail::CopyOption>;
	/// Chooses by key (parameters) or name (sub-blocks) what copyFrom takes from
	/// the top level of the other block; an empty filter takes everything.
	using CopyFilter = std::function<bool(const std::string&)>;

	explicit Properties(std::string name = "");
	Properties(const Properties& other);
	Properties(Properties&& other) noexcept;
	Properties& operator=(const Properties& other);
	Properties& operator=(Properties&& other) noexcept;
	~Properties();

	const std::string& name() const { return m_name; }
	void setName(std::string name) { m_name = std::move(name); }

	/// True when the block has no parameter, no attribute and no sub-block.
	bool isEmpty() const;
	/// Removes parameters, attributes and sub-blocks; the name stays.
	void clear();

	// Parameters ---------------------------------------------------------

	/// Sets the value of the key, adding the key at the end when it is new; its
	/// default, type and attributes stay.
	template <typename T>
	void setParam(const std::string& key, const T& value)
	{
		paramEntry(key).value = PropertiesDetail::ValueText<std::decay_t<T>>::toText(value);
	}

	/// Reads the value of the key; false (value untouched) when the key is
	/// missing or its text is not a T.
	template <typename T>
	bool param(const std::string& key, T& value) const
	{
		const Param* entry = findParam(key);
		return entry && PropertiesDetail::ValueText<T>::fromText(entry->value, value);
	}

	/// The default recorded for an existing key; false when the key is missing.
	template <typename T>
	bool setParamDefault(const std::string& key, const T& value)
	{
		Param* entry = findParam(key);
		if (!entry)
			return false;
		entry->defaultValue = PropertiesDetail::ValueText<std::decay_t<T>>::toText(value);
		return true;
	}
	template <typename T>
	bool paramDefault(const std::string& key, T& value) const
	{
		const Param* entry = findParam(key);
		return entry && entry->defaultValue && PropertiesDetail::ValueText<T>::fromText(*entry->defaultValue, value);
	}
	bool hasParamDefault(const std::string& key) const;

	bool hasParam(const std::string& key) const { return findParam(key) != nullptr; }
	bool removeParam(const std::string& key);
	std::vector<std::string> paramNames() const;

	/// Type and attributes belong to an existing key; the setters return false
	/// and change nothing when the key is missing.
	bool setParamType(const std::string& key, PropertiesDetail::ParamType type);
	PropertiesDetail::ParamType paramType(const std::string& key) const;
	bool setParamAttribute(const std::string& key, const std::string& attribute, const std::string& value);
	/// Replaces all attributes of the key.
	bool setParamAttributes(const std::string& key, const Attributes& attributes);
	bool paramAttribute(const std::string& key, const std::string& attribute, std::string& value) const;
	/// The attributes of the key, empty when the key is missing.
	Attributes paramAttributes(const std::string& key) const;

	// Attributes of the block ----------------------------------------------

	/// Sets each given attribute; attributes not named keep their value.
	void setAttributes(const Attributes& attributes);
	void setAttribute(const std::string& attribute, const std::string& value);
	bool attribute(const std::string& attribute, std::string& value) const;
	const Attributes& attributes() const { return m_attributes; }
	bool removeAttribute(const std::string& attribute);

	// Sub-blocks -----------------------------------------------------------

	/// Appends a new empty sub-block, also when one of that name exists.
	Properties* addSubProperties(const std::string& name);
	/// Appends the given block (ignored when null) and returns it.
	Properties* addSubProperties(std::unique_ptr<Properties> block);
	/// The first sub-block of that name; when there is none, a new one if create
	/// is true, otherwise null.
	Properties* subProperties(const std::string& name, bool create = false);
	const Properties* subProperties(const std::string& name) const;
	/// Every sub-block in order; each one's name() is its name in this block.
	std::vector<Properties*> allSubProperties();
	std::vector<const Properties*> allSubProperties() const;
	/// Removes every sub-block of that name; false when there was none.
	bool removeSubProperties(const std::string& name);
	/// Removes that sub-block (destroying it); false when it is not a direct sub-block.
	bool removeSubProperties(const Properties* block);

	/// Merges another block into this one: each of its parameters overwrites or
	/// adds the key here; its n-th sub-block of a name merges into this block's
	/// n-th sub-block of that name or is added as a copy. The name of this block
	/// stays. Safe when the other block is this one or lies inside it.
	void copyFrom(const Properties& other, CopyOptions options = {}, const CopyFilter& filter = {});

	/// Same name, same parameters (values, defaults, types, attributes) in the
	/// same order, same attributes and equal sub-blocks in the same order.
	bool operator==(const Properties& other) const;
	bool operator!=(const Properties& other) const { return !(*this == other); }

private:
	struct Param
	{
		std::string key;
		std::string value;
		std::optional<std::string> defaultValue;
		PropertiesDetail::ParamType type = PropertiesDetail::Automatic;
		Attributes attributes;

		bool operator==(const Param& other) const;
	};

	Param* findParam(const std::string& key);
	const Param* findParam(const std::string& key) const;
	/// The entry of the key, appended with an empty value when missing.
	Param& paramEntry(const std::string& key);
	void mergeFrom(const Properties& other, CopyOptions options, const CopyFilter& filter);

	std::string m_name;
	/// In the order they were added (files keep it).
	std::vector<Param> m_params;
	/// Position of each key in m_params: a lookup does not walk the list, so
	/// reading a file of n keys takes time linear in n.
	std::unordered_map<std::string, size_t> m_paramIndex;
	Attributes m_attributes;
	std::vector<std::unique_ptr<Properties>> m_subProperties;
};

}  // namespace Kestrova
